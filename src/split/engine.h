// The copy loop that cuts the input into the output series, one piece at a
// time: the flow moves on to the next output between two pieces.
#pragma once

#include <cstdint>
#include <string>

#include "split/input_window.h"
#include "split/plan.h"

// Where a split stands, from one piece to the next.
struct SplitState {
    InputWindow input;        // what was read of the input, and what waits to go out
    int64_t carry = 0;        // what the last cut fell short, for the next piece
    bool begun = false;       // the first piece has been copied
    int64_t piece_start = 0;  // where the current piece began in the input
    PieceHash *piece_hash = nullptr; // with a checksum list: the hash of the piece copied last, being made
    int64_t piece_length = 0; // the bytes of the piece copied last
    int64_t reach_in_vain = 0; // the last cut found no delimiter this far back from its limit
    bool passes_shortfall = false; // a cut's shortfall goes to the next piece
};

// Reads the first block of the input `in_file`, of the length the plan
// measured, from `start` on, before the first output is announced: an input
// that cannot be read shows no "Writing" line.
SplitState start_split(FileHandle in_file, int64_t start, const SplitPlan &plan);

// Copies into the output `out_file` (`output_name` in messages) until its
// `allowance` of bytes, with what
// the last cut fell short, is used up; true when the input goes on into a
// next output, false at the input's end or after the chunk that holds the
// end-of-file mark. With a checksum list the piece's hash is then in
// `piece_hash`, handed over whole and being made beside the copy.
bool copy_piece(SplitState &split, int64_t allowance, FileHandle out_file, const std::string &output_name);

// After the last piece: an input cut shorter while it was split is error 11.
// What /E or /D left out of the output is then said.
void finish_split(SplitState &split);
