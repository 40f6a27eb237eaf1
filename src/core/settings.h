// Two records every step reads and writes: what the user asked for, and
// where the run stands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/disk.h"
#include "platform/hash_beside.h"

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

// A line of the checksum list whose digest is still being made: where its
// digits go in the lines (zeros until then), and the piece's length.
struct PendingDigest {
    std::size_t digits = 0;
    PieceHash *hash = nullptr;
    int64_t length = 0;
};

// Where the run stands: the open files, the series, the current output and
// what is known of it, and the counts.
struct RunState {
    FileHandle in_file = NO_FILE;     // the open input
    // The series: out_name as given, or in the directory it names, the
    // input's name there.
    std::string series;
    std::string series_base;          // the series without its extension
    int64_t next_number = 0;          // number of the series' next output (its last 3 digits show)
    std::string output_name;          // the current output's full name
    FileHandle out_file = NO_FILE;    // the current output
    // Under fit-to-disk: the current output's disk's free space, measured
    // when the output is created (after the checksum list took its room).
    int64_t free_space = 0;
    // Under the disk pause, from the first pause on: where each later disk
    // must be mounted (a mount point, a drive), and the series' directory
    // below it there; no root when the first disk was the system's own and
    // was taken as it is, so no later pause tests a mount.
    std::string disk_root;
    std::string disk_below;
    // Every output this run created, so that a series that wraps after 1000
    // names never offers to delete its own pieces.
    std::vector<FileIdentity> created_outputs;
    // And their names: on FAT a file's inode number changes once the kernel
    // forgets it, so an output of this run is known by its name as well.
    std::vector<std::string> created_names;
    // A split that goes on after the last piece of an interrupted run's
    // list: where in the input it starts, and that list's lines, carried on.
    int64_t input_start = 0;
    std::string carried_lines;
    std::string checksum_lines;       // the list's line for each output so far
    int64_t listed_count = 0;         // the outputs those lines name
    int64_t listed_bytes = 0;         // and their lengths added up
    std::string list_text;            // what the open list holds, as written last
    // A write over the open list's bytes was read back; it did not take, so
    // the list is made anew each time (some FUSE drivers of FAT).
    bool list_rewrite_checked = false;
    bool list_made_anew = false;
    bool resume_asked = false;        // the first disk's list was looked at for a split to go on
    // Lines whose digest is still being made, in the order of the lines.
    std::vector<PendingDigest> pending_digests;
    FileHandle list_file = NO_FILE;   // the checksum list, open on the current disk
    // The series whose recovery files' names were claimed before its first
    // piece, so none is found taken only after the pieces are written.
    std::string recovery_claimed_base;
    uint8_t error_count = 0;          // errors reported (stops at 255)
};

extern RunSettings settings;
extern RunState run_state;

// Both records as at the start of a run.
void clear_settings();

// Adds one to an 8-bit count, stopping at 255 instead of wrapping.
uint8_t count_up(uint8_t count);

// The input's name as messages give it.
std::string shown_input_name();
