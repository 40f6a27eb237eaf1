// A console for fuzz targets: keys come from the fuzz input, the screen and
// the error stream are kept in strings, and ending the process returns to
// the harness.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Thrown by end_process and end_failed_run, so a fatal error or an abandoned dialogue unwinds
// back to the harness instead of ending the fuzzer.
struct ProcessEnded {
    int status;
};

// Keys that read_key hands out in turn; once they run out it gives Esc.
// Also clears what was written.
void feed_keys(const uint8_t *keys, std::size_t length);
// How many keys read_key has handed out since feed_keys.
std::size_t keys_read();

const std::string &written_out();
const std::string &written_err();
