// The copy loop that cuts the input into the output series, one piece at a
// time: the flow moves on to the next output between two pieces.
#pragma once

#include <cstdint>
#include <string>

#include "platform/hash.h"

// The logical block: every cut, message and question follows from reading
// the input in blocks of this size.
constexpr int64_t SPLIT_BUFFER_SIZE = 31744;
// The most positions a boundary search examines.
constexpr int64_t CUT_WINDOW = 5000;

// The bytes read but not yet written: `n` bytes of the input from `p`. Only
// their positions are kept; bytes are fetched when a rule must look at them.
struct BytesInHand {
    int64_t p = 0;
    int64_t n = 0;
    int64_t block_end = 0;    // where the next block read starts
    bool end_reached = false; // the last block read was short
};

// Where a split stands, from one piece to the next.
struct SplitState {
    BytesInHand hand;
    // The input's length when the split started, and as far as reads have
    // since found it: a file may grow while it is split, and a pseudo-file
    // may hold more or less than its size says.
    int64_t measured_length = 0;
    int64_t known_length = 0;
    // The input bytes the buffer holds: `buffered_length` from `buffered_offset`.
    int64_t buffered_offset = 0;
    int64_t buffered_length = 0;
    bool splice_blocks = false; // a stream's whole blocks may bypass the buffer
    int64_t carry = 0;         // what the last cut fell short, for the next piece
    int64_t piece_written = 0; // bytes in the current piece so far
    // A stretch of the input still to move to the current output.
    int64_t pending_offset = 0;
    int64_t pending_length = 0;
    bool read_pending = false; // the next piece begins with a block read
    bool begun = false;        // the first piece has been copied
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

// Appends `length` input bytes from `offset` to the current output; true
// when the end-of-file mark ended the chunk.
bool write_chunk(SplitState &split, int64_t offset, int64_t length);

void announce_output();
