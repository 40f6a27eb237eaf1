// The one record of settings and run state that every step reads and writes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/disk.h"

// Longest name a user may give: the platform's longest path less its zero.
constexpr std::size_t NAME_MAX_LENGTH = 4095;

// A piece size that never cuts.
constexpr int64_t UNLIMITED_SIZE = INT64_MAX;

struct RunSettings {
    std::string in_name;              // input file name, as typed
    std::string out_name;             // series base, then the current output's full name
    FileHandle in_file = NO_FILE;     // the open input
    FileHandle out_file = NO_FILE;    // the current output
    int64_t max_size = 0;             // bytes each output may take; 0 while not set
    int16_t file_count = 0;           // number of outputs; 0 while not set
    uint8_t options_given = 0;        // option arguments on the command line (stops at 255)
    uint8_t error_count = 0;          // errors reported (stops at 255)
    bool batch = false;               // /X: no dialogue
    uint8_t pause_for_disk = 0;       // wait for a disk before each output
    uint8_t fit_to_disk = 0;          // size each output to its disk's free space
    uint64_t outputs_opened = 0;      // outputs created in this run; never wraps
    bool cut_at_line = false;         // /L
    bool cut_at_page = false;         // /P
    bool stop_at_eof = false;         // /E
    bool strip_trailing_dups = false; // /D
};

extern RunSettings settings;

void clear_settings();

// Adds one to an 8-bit count, stopping at 255 instead of wrapping.
uint8_t count_up(uint8_t count);
