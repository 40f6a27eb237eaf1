// The progress line of a piece that takes long, on a terminal: the bytes so
// far, the piece's allowance where there is one, and the rate. A split's
// pieces and a join's show the same line.
#pragma once

#include <cstdint>

// On a terminal, where a long piece shows its progress, the bytes move in
// steps of this size.
constexpr int64_t PROGRESS_STEP = 8 << 20;

// A piece as its copy goes: what it holds, and when its line was drawn.
struct PieceProgress {
    int64_t written = 0;   // bytes of the piece in the output so far
    int64_t allowance = 0; // what it may take; 0 or UNLIMITED_SIZE for no limit
    int64_t started_ms = 0;
    int64_t last_shown_ms = 0;
};

// A piece begins, with `allowance` bytes to take.
PieceProgress start_progress(int64_t allowance);

// `moved` more bytes are in the piece. The line shows once the piece has
// taken over a second, and is redrawn a few times a second at most.
void add_progress(PieceProgress &piece, int64_t moved);
