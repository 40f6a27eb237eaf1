/*
 * Replaces the console and process layer with one that plays back keys and collects output in
 * strings. feed_keys starts a run by resetting the key position and both texts, and the run ends
 * by throwing ProcessEnded to the harness.
 */
#include "fuzz_console.h"

#include "platform/console.h"
#include "platform/process.h"
#include "platform/disk.h"

static const uint8_t *fed_keys = nullptr;
static std::size_t fed_length = 0;
static std::size_t next_key = 0;
static std::string out_text;
static std::string err_text;

void feed_keys(const uint8_t *keys, std::size_t length)
{
    // The pointer is kept without a copy, so the bytes must outlive the run.
    fed_keys = keys;
    fed_length = length;
    next_key = 0;
    out_text.clear();
    err_text.clear();
}

std::size_t keys_read()
{
    return next_key;
}

const std::string &written_out()
{
    return out_text;
}

const std::string &written_err()
{
    return err_text;
}

void setup_console() {}

int read_key()
{
    // Running out does not advance next_key, so keys_read() cannot exceed the number fed.
    if (next_key >= fed_length)
        return KEY_ESC;
    return fed_keys[next_key++];
}

void erase_line() {}

void write_out(std::string_view text)
{
    out_text += text;
}

void write_err(std::string_view text)
{
    err_text += text;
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
    throw ProcessEnded{status};
}

void end_failed_run()
{
    // The cleanup has to come before the throw, which leaves this function.
    remove_empty_last_output();
    throw ProcessEnded{1};
}
