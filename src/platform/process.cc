// The ends of the process, the same on every platform.
#include "platform/process.h"

#include <cstdlib>

#include "platform/console.h"
#include "platform/disk.h"

void end_failed_run()
{
    leave_raw_mode();
    erase_status();
    flush_out();
    remove_empty_last_output();
    std::exit(1);
}

const char *environment_value(const char *name)
{
    return std::getenv(name);
}

void end_process(int status)
{
    leave_raw_mode();
    erase_status();
    flush_out();
    std::exit(status);
}
