// What the user asked for, which every step reads and only the command
// line and the dialogue write.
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
// Recovery slices a piece unless the user sets another number, and the most.
constexpr int DEFAULT_RECOVERY_SLICES = 8;
constexpr int MAX_RECOVERY_SLICES = 100;
// The length of an input read as a stream, known only at its end.
constexpr int64_t UNKNOWN_LENGTH = -1;

// What the user asked for, on the command line or in the dialogue; names as
// given.
struct RunSettings {
    std::string in_name;              // input file name, as typed
    bool input_is_stream = false;     // "-" on the command line: standard input
    std::string out_name;             // a split's series or a join's output, as given
    // The user's size: bytes each output may take; 0 for none (a count, or ask).
    int64_t max_size = 0;
    // The user's number of outputs (at most MAX_FILE_COUNT); 0 for none.
    int16_t file_count = 0;
    uint8_t options_given = 0;        // option arguments on the command line (stops at 255)
    bool batch = false;               // /X: no dialogue
    bool pause_for_disk = false;      // wait for a disk before each output
    bool fit_to_disk = false;         // size each output to its disk's free space
    bool cut_at_line = false;         // /L
    bool cut_at_page = false;         // /P
    bool stop_at_eof = false;         // /E
    bool strip_trailing_dups = false; // /D
    bool checksum_list = false;       // /V: a split writes the checksum list, a join checks against it
    bool join = false;                // /J: the run puts a series back together
    int recovery_count = 0;           // /Rn: pieces the recovery files rebuild; 0 for none
    // Memory the recovery slices may take at once (SPLYNT_RECOVERY_MEMORY).
    int64_t recovery_memory = DEFAULT_RECOVERY_MEMORY;
    // The slices the largest piece is cut into (SPLYNT_RECOVERY_SLICES).
    int recovery_slices = DEFAULT_RECOVERY_SLICES;
};

// What the user asked for: the command line and the dialogue fill it
// through settings_to_fill(), and every later step only reads it.
extern const RunSettings &settings;
RunSettings &settings_to_fill() noexcept;

// The slices a piece the recovery files take in this run: one where the
// pieces can be neither foretold nor read again (standard input under the
// disk pause), since the slices are then made on the way before the longest
// piece is known.
uint32_t recovery_slices_a_piece();

// The settings as at the start of a run.
void clear_settings();

// Adds one to an 8-bit count, stopping at 255 instead of wrapping.
uint8_t count_up(uint8_t count);

// The input's name as messages give it.
std::string shown_input_name();
