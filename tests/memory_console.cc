/*
 * Keeps the console in strings: feed_keys loads the keys and clears both outputs and the message
 * count, read_key uses the keys up, and the writers append. Ending the process throws
 * ProcessEnded, which unwinds to the caller.
 */
#include "memory_console.h"

#include "platform/console.h"
#include "platform/process.h"
#include "platform/disk.h"

static std::string fed_keys;
static std::size_t next_key = 0;
static std::string out_text;
static std::string err_text;
static std::size_t err_messages = 0;

void feed_keys(const uint8_t *keys, std::size_t length)
{
    fed_keys.assign(reinterpret_cast<const char *>(keys), length);
    next_key = 0;
    out_text.clear();
    err_text.clear();
    err_messages = 0;
}

void feed_keys(const std::string &keys)
{
    feed_keys(reinterpret_cast<const uint8_t *>(keys.data()), keys.size());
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

std::size_t error_messages_written()
{
    return err_messages;
}

int read_key()
{
    // The position stays put here, so keys_read counts real keys only: after "ab" and three reads
    // it is 2.
    if (next_key >= fed_keys.size())
        return KEY_ESC;
    return static_cast<unsigned char>(fed_keys[next_key++]);
}

void erase_line() {}

void write_out(std::string_view text)
{
    out_text += text;
}

void write_err(std::string_view text)
{
    err_text += text;
    if (text.size() >= 2 && text.substr(text.size() - 2) == "\a\n")
        ++err_messages;
}

void end_process(int status)
{
    throw ProcessEnded{status};
}

void end_failed_run()
{
    // Done before the throw, as nothing after it in this function would run.
    remove_empty_last_output();
    throw ProcessEnded{1};
}
