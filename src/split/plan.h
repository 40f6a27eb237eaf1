// The two numbers of a split, fixed before copying starts.
#pragma once

#include <cstdint>

// Derives `file_count` from `max_size`, or `max_size` from `file_count` when
// no size is set, for an input of `length` bytes (one of them is set). False,
// with nothing changed, when a number of files meets an input of unknown
// length.
bool plan_split(int64_t length);
