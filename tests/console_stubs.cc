// The console and process services that scripted stand-ins answer the same
// way: nothing is a terminal, nothing is buffered, no time passes.
#include <cstdlib>

#include "platform/console.h"
#include "platform/process.h"

void setup_console() {}

void flush_out() {}

void take_keys_from_terminal() {}

void send_texts_to_errors() {}

bool output_is_terminal()
{
    return false;
}

void show_status(std::string_view) {}

void erase_status() {}

std::string standard_output_failure()
{
    return "";
}

bool leave_raw_mode()
{
    return false;
}

void return_to_raw_mode() {}

void setup_process() {}

int64_t elapsed_milliseconds()
{
    return 0;
}

// The environment of the test program itself.
const char *environment_value(const char *name)
{
    return std::getenv(name);
}
