// The progress line of a piece that takes long, on a terminal: the bytes so
// far, the piece's allowance where there is one, and the rate.
#pragma once

#include <cstdint>

// On a terminal, where a long piece shows its progress, the bytes move in
// steps of this size.
constexpr int64_t PROGRESS_STEP = 8 << 20;

// A piece begins, with `allowance` bytes to take (UNLIMITED_SIZE: no limit).
void start_progress(int64_t allowance);

// The piece holds `written` bytes now. Shown once the piece has taken over
// a second, and redrawn a few times a second at most.
void note_progress(int64_t written);
