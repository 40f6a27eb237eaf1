/*
 * Answers the program's console calls from strings in memory: script_keys loads the keys and
 * empties the screen, read_key steps through the keys, and write_out and erase_line append to the
 * screen that console_output shows.
 */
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

int read_key()
{
    if (next_key >= scripted_keys.size())
        return KEY_ESC;
    // The cast keeps bytes from 0x80 up positive: 0xFF comes back as 255, not -1.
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
