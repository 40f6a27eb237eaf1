// A console in memory, linked in place of the platform's console and
// process for runs of the program inside a test or fuzz target: keys come
// from a given string of bytes, both streams are kept in strings, and
// ending the process returns to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Thrown by end_process and end_failed_run, so a fatal error or an
// abandoned dialogue unwinds back to the caller instead of ending it.
struct ProcessEnded {
    int status;
};

// Keys that read_key hands out in turn (a copy is kept); once they run out
// it gives Esc. Also clears what was written.
void feed_keys(const uint8_t *keys, std::size_t length);
void feed_keys(const std::string &keys);
// How many keys read_key has handed out since feed_keys.
std::size_t keys_read();

const std::string &written_out();
const std::string &written_err();
// How many writes to standard error were messages (they end in BEL and a
// line feed; a reason line does not), whatever the names they quote hold.
std::size_t error_messages_written();

// Runs `step`, which should end the run as the program ends its process:
// the status it ended with, or -1 when it returned instead.
template <typename Step> int status_when_ended(Step step)
{
    try {
        step();
    } catch (const ProcessEnded &ended) {
        return ended.status;
    }
    return -1;
}
