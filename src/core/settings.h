// What the user asked for, which every step reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Largest number of files; file_count is a signed 16-bit count.
constexpr int16_t MAX_FILE_COUNT = 32767;
// A piece size that never cuts.
constexpr int64_t UNLIMITED_SIZE = INT64_MAX;
// The most recovery pieces /R writes: two digits.
constexpr int MAX_RECOVERY_COUNT = 99;
// Memory the recovery slices may take unless the user sets another bound.
constexpr int64_t DEFAULT_RECOVERY_MEMORY = int64_t{256} << 20;
// The highest number an output takes before the series would wrap to 000.
constexpr int64_t LAST_OUTPUT_NUMBER = 999;
// The length of an input read as a stream, known only at its end.
constexpr int64_t UNKNOWN_LENGTH = -1;

// What the user asked for, on the command line or in the dialogue, and the
// plan made from it; names as given. A name cleared is one to ask again.
struct RunSettings {
    std::string in_name;              // input file name, as typed
    bool input_is_stream = false;     // "-" on the command line: standard input
    std::string out_name;             // a split's series or a join's output, as given
    // Bytes each output may take: the user's size, then the plan's; 0 while
    // not set. Under fit-to-disk the plan counts with the first disk's free space.
    int64_t max_size = 0;
    // Number of outputs: the user's, then the plan's (at most MAX_FILE_COUNT;
    // 0 for a stream cut by size); 0 while not set.
    int16_t file_count = 0;
    // max_size was derived from file_count: a cut's shortfall goes to the
    // next output, so the number of files holds.
    bool size_from_count = false;
    uint8_t options_given = 0;        // option arguments on the command line (stops at 255)
    bool batch = false;               // /X: no dialogue
    bool pause_for_disk = false;      // wait for a disk before each output
    bool fit_to_disk = false;         // size each output to its disk's free space
    bool cut_at_line = false;         // /L
    bool cut_at_page = false;         // /P
    bool stop_at_eof = false;         // /E
    bool strip_trailing_dups = false; // /D
    bool write_checksums = false;     // /V: a split writes the checksum list, a join checks it
    bool join = false;                // /J: the run puts a series back together
    int recovery_count = 0;           // /Rn: pieces the recovery files rebuild; 0 for none
    // Memory the recovery slices may take at once (SPLYNT_RECOVERY_MEMORY).
    int64_t recovery_memory = DEFAULT_RECOVERY_MEMORY;
};

extern RunSettings settings;

// The settings as at the start of a run.
void clear_settings();

// Adds one to an 8-bit count, stopping at 255 instead of wrapping.
uint8_t count_up(uint8_t count);

// The input's name as messages give it.
std::string shown_input_name();
