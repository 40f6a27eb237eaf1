// The copy loop that cuts the input into the output series, one piece at a
// time: the flow moves on to the next output between two pieces.
#pragma once

#include <cstdint>
#include <string>

#include "platform/hash.h"

// The unit of reading: the input is read in blocks of this size, and a short
// block is its end. No cut depends on where the blocks fall.
constexpr int64_t SPLIT_BUFFER_SIZE = 31744;
// The most positions a boundary search examines.
constexpr int64_t CUT_WINDOW = 5000;

// Input bytes that were read and cannot be read again (a stream's, or a
// file's beyond its known length), not yet written, in input order: `kept`,
// then `run_length` bytes of `run_value`, then the bytes of the last block
// read from `block_start`. They end at the split's `read_end`; unwritten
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

// Where a split stands, from one piece to the next.
struct SplitState {
    // The input's length when the split started (UNKNOWN_LENGTH for a
    // stream), and as far as reads have since found it: a file may grow
    // while it is split, and a pseudo-file may hold more or less than its
    // size says.
    int64_t measured_length = 0;
    int64_t known_length = 0;
    int64_t read_end = 0;     // where the next block read starts
    bool end_reached = false; // the last block read was short: the input ends at read_end
    ReadBytes held;
    // Under /D: the input read so far ends in a run of one value from here,
    // and a file holds no byte of its trailing run before `run_free_end`
    // (found from its end at the start), so blocks before it need no look.
    int64_t trailing_start = 0;
    int64_t run_free_end = 0;
    bool splice_blocks = false; // a stream's whole blocks may bypass the buffer
    int64_t position = 0;       // the next input byte for the output
    int64_t carry = 0;          // what the last cut fell short, for the next piece
    int64_t piece_written = 0;  // bytes in the current piece so far
    // A stretch of the input still to move to the current output.
    int64_t pending_offset = 0;
    int64_t pending_length = 0;
    bool begun = false; // the first piece has been copied
    // Under fit-to-disk: where the current piece began, and whether its disk
    // filled before the allowance was used.
    int64_t piece_start = 0;
    bool disk_full = false;
    // With a checksum list: the hash of the piece being copied, and the
    // digest of the piece copied last.
    Sha256 *piece_hash = nullptr;
    std::string piece_digest;
};

// Reads the first block of an input of `length` bytes (UNKNOWN_LENGTH for a
// stream), before the first output is announced: an input that cannot be
// read shows no "Writing" line.
SplitState start_split(int64_t length);

// Copies into the current output until its allowance is used up; true when
// the input goes on into a next output, false at the input's end or after
// the chunk that holds the end-of-file mark. With a checksum list the
// piece's digest is then in `piece_digest`.
bool copy_piece(SplitState &split);

// After the last piece: a name taken in batch mode is error 9 even when no
// write came after it, and an input cut shorter while it was split is error 11.
void finish_split(const SplitState &split);

void announce_output();
