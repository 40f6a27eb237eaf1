// The input as the copy loop sees it: the bytes read and still held, where
// the input is known to end, and the stretch waiting to move to the output.
// The cut rules ask it where the input ends and have it write up to a
// position; how the bytes get there (read again, kept, moved in the kernel)
// stays in here.
#pragma once

#include <cstdint>
#include <string>

#include "core/copy_loop.h"
#include "recovery/recovery_feed.h"

// The unit of reading: the input is read in blocks of this size, and a short
// block is its end. No cut depends on where the blocks fall.
constexpr int64_t SPLIT_BUFFER_SIZE = COPY_BUFFER_SIZE;
// A stream whose bytes are looked at is read a block at least, as a file
// is, and up to this much of what has come by then: a fast writer costs
// fewer calls, a slow one no longer wait.
constexpr int64_t STREAM_READ_SIZE = 4 * SPLIT_BUFFER_SIZE;
// The most positions a boundary search examines: lines of some kilobytes
// (JSON logs) are not cut whenever one ends in the last MiB of the piece.
constexpr int64_t CUT_WINDOW = 1048576;

// Input bytes that were read and cannot be read again (a stream's, or a
// file's beyond its known length), not yet written, in input order: `kept`,
// then `run_length` bytes of `run_value`, then the bytes of the last block
// read from `block_start`. They end at the window's `read_end`; unwritten
// bytes before them are read again by position when they are needed.
struct ReadBytes {
    int64_t kept_start = 0; // index of the first unwritten kept byte
    int64_t kept_length = 0;
    int64_t run_length = 0;
    unsigned char run_value = 0;
    int64_t block_offset = 0; // where the last block read lies in the input
    int64_t block_start = 0;  // index of the first unwritten byte in the block
    int64_t block_length = 0;
    bool block_rereadable = false; // the block lies within the file's known length
};

// Between two calls: position <= read_end, and a file's read_end stays
// within known_length until its end is reached; the held bytes are the last
// ones before read_end, and for a stream every byte before them is in the
// output; a pending stretch ends at position, and every byte before it is in
// the output (with none pending, every byte before position is).
struct InputWindow {
    FileHandle in_file = NO_FILE;  // the input
    FileHandle out_file = NO_FILE; // the current piece's output
    std::string output_name;       // and its name, for messages
    InputKind kind = InputKind::FILE_BY_POSITION; // chosen once from the measured length
    // A stream's whole blocks may go from the pipe to the piece in the
    // kernel: not with /E or /D, whose rules look at every byte.
    bool splice_blocks = false;
    // The most one read of a stream takes: more than a block where the cut
    // rules look at the bytes.
    int64_t stream_read_size = SPLIT_BUFFER_SIZE;
    // The input's length when the split started (UNKNOWN_LENGTH for a
    // stream), and as far as reads have since found it (0 for a stream): a
    // file may grow while it is split, and a pseudo-file may hold more or
    // less than its size says.
    int64_t measured_length = 0;
    int64_t known_length = 0;
    int64_t read_end = 0;     // where the next block read starts; every byte before it was read or counted
    bool end_reached = false; // the last block read was short: the input ends at read_end
    ReadBytes held;           // the read bytes that cannot be read again and are not yet written
    // Under /D: the input read so far ends in a run of one value from here,
    // and a file holds no byte of its trailing run before `run_free_end`
    // (found from its end at the start), so blocks before it need no look.
    int64_t trailing_start = 0;
    int64_t run_free_end = 0;
    int64_t position = 0;       // the next input byte for the output
    int64_t pending_offset = 0; // the stretch still to move to the output: where it starts
    int64_t pending_length = 0; // and its length; 0 when none is pending
    PieceProgress piece;        // the current piece: its bytes in the output so far, its progress line
    PieceHash *piece_hash = nullptr; // with a checksum list: the hash of the piece being copied
    KeptFileSystem input_system;     // what the transfer learnt of the input's file system
    RecoveryFeed *piece_feed = nullptr; // with /R summed on the way: where the piece's bytes go
    // Under fit-to-disk: the output's disk filled before the allowance was
    // used; what follows counts as written until the piece is ended there.
    bool disk_full = false;
    bool mark_met = false; // under /E: the output ended with the mark, at `position`
};

// Opens the window on the input `in_file` of `length` bytes (UNKNOWN_LENGTH
// for a stream), reading its first block; a file is read from `start` on.
InputWindow open_window(FileHandle in_file, int64_t start, int64_t length);

// Reads the next block; a whole block within the known length is only
// counted, to be moved later by position.
void read_next_block(InputWindow &window);

// The input's end once it has been reached: with /D, before its trailing run
// of two or more bytes.
int64_t input_end(const InputWindow &window);

// The input is known up to here; with /D, before the end a trailing run
// counts only once another value follows it.
int64_t known_input_end(const InputWindow &window);

// Copies `length` input bytes from `offset` to `to`, wherever they are.
void copy_input(InputWindow &window, int64_t offset, int64_t length, unsigned char *to);

// A piece begins in the output, with `allowance` bytes to take.
void start_piece(InputWindow &window, int64_t allowance);

// Writes the input from `position` up to `end` to the current output, or
// sets the stretch to move; true when the end-of-file mark ended the chunk.
bool write_input(InputWindow &window, int64_t end);

// The whole blocks of a stream before `end` go from the pipe to the piece in
// the kernel, as the blocks would be read, while nothing read is held.
void move_whole_stream_blocks(InputWindow &window, int64_t end);

// Moves the stretch still pending: a piece's bytes are all out after it.
void flush_pending(InputWindow &window);

// After the disk filled: the piece that began at `piece_start`, of which the
// output took `taken` bytes, keeps its first `kept` (and its digest is of
// those); the next piece starts after them.
void end_piece_at(InputWindow &window, int64_t piece_start, int64_t taken, int64_t kept);
