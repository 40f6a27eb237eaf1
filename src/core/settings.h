// The one record of settings and run state that every step reads and writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/disk.h"

// Largest number of files; file_count is a signed 16-bit count.
constexpr int16_t MAX_FILE_COUNT = 32767;
// A piece size that never cuts.
constexpr int64_t UNLIMITED_SIZE = INT64_MAX;
// The highest number an output takes before the series would wrap to 000.
constexpr int64_t LAST_OUTPUT_NUMBER = 999;
// The length of an input read as a stream, known only at its end.
constexpr int64_t UNKNOWN_LENGTH = -1;

struct RunSettings {
    std::string in_name;              // input file name, as typed
    bool input_is_stream = false;     // "-" on the command line: standard input
    std::string out_name;             // series as given, then the current output's full name
    std::string series_base;          // the series name without its extension
    int64_t next_number = 0;          // number of the series' next output (its last 3 digits show)
    FileHandle in_file = NO_FILE;     // the open input
    FileHandle out_file = NO_FILE;    // the current output
    int64_t max_size = 0;             // bytes each output may take; 0 while not set
    int16_t file_count = 0;           // number of outputs; 0 while not set
    // max_size was derived from file_count: a cut's shortfall goes to the
    // next output, so the number of files holds.
    bool size_from_count = false;
    uint8_t options_given = 0;        // option arguments on the command line (stops at 255)
    uint8_t error_count = 0;          // errors reported (stops at 255)
    bool batch = false;               // /X: no dialogue
    bool pause_for_disk = false;      // wait for a disk before each output
    bool fit_to_disk = false;         // size each output to its disk's free space
    // Under the disk pause: the first output's directory was a mount point,
    // so each later one must be one again.
    bool series_on_mount_point = false;
    uint64_t outputs_opened = 0;      // outputs created in this run; never wraps
    // Every output this run created, so that a series that wraps after 1000
    // names never offers to delete its own pieces.
    std::vector<FileIdentity> created_outputs;
    // And their names: on FAT a file's inode number changes once the kernel
    // forgets it, so an output of this run is known by its name as well.
    std::vector<std::string> created_names;
    bool cut_at_line = false;         // /L
    bool cut_at_page = false;         // /P
    bool stop_at_eof = false;         // /E
    bool strip_trailing_dups = false; // /D
    bool write_checksums = false;     // /V: a split writes the checksum list, a join checks it
    bool join = false;                // /J: the run puts a series back together
    std::string checksum_lines;       // the list's line for each output so far
    FileHandle list_file = NO_FILE;   // the checksum list, open on the current disk
};

extern RunSettings settings;

void clear_settings();

// Adds one to an 8-bit count, stopping at 255 instead of wrapping.
uint8_t count_up(uint8_t count);

// The input's name as messages give it.
std::string shown_input_name();
