// Bytes written to a pipe as a slow or irregular writer would, for runs
// whose input is standard input ("-").
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct StreamFeed {
    std::string bytes;
    // 0: one write; else writes of 1 to 9000 bytes whose sizes this seeds.
    unsigned seed = 0;
    // After so many bytes, once the reader has taken them, a pause of so
    // many milliseconds.
    std::vector<std::pair<std::size_t, int>> pauses;
};

// Writes the feed to `fd`, then closes it; meant for a thread of its own.
// A reader that goes away ends the writing early.
void write_feed(int fd, StreamFeed feed);
