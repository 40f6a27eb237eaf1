#include "fake_console.h"

#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/process.h"

static std::string scripted_keys;
static std::size_t next_key = 0;
static std::string screen;

void script_keys(const std::string &keys)
{
    scripted_keys = keys;
    next_key = 0;
    screen.clear();
}

const std::string &console_output()
{
    return screen;
}

void setup_console() {}

int read_key()
{
    if (next_key >= scripted_keys.size())
        return KEY_ESC;
    return static_cast<unsigned char>(scripted_keys[next_key++]);
}

void erase_line()
{
    screen += "<erase>";
}

void write_out(std::string_view text)
{
    screen += text;
}

void write_err(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void flush_out() {}

void take_keys_from_terminal() {}

bool output_is_terminal()
{
    return false;
}

bool errors_go_to_terminal()
{
    return false;
}

void show_status(std::string_view) {}

void erase_status() {}

int64_t elapsed_milliseconds()
{
    return 0;
}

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

void end_process(int status)
{
    std::fwrite(screen.data(), 1, screen.size(), stdout);
    std::fflush(stdout);
    std::exit(status);
}

void end_failed_run()
{
    end_process(1);
}
