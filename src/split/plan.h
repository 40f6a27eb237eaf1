// The two numbers of a split, fixed before copying starts.
#pragma once

#include <cstdint>

#include "core/errors.h"

// Derives `file_count` from `max_size`, or `max_size` from `file_count` when
// no size is set, for an input of `length` bytes (one of them is set). False,
// with nothing changed and `refusal` set, when a number of files meets an
// input of unknown length (error 12), or when, without a disk pause, the
// outputs numbered from `first_number` on would need numbers past 999
// (error 13).
bool plan_split(int64_t length, int64_t first_number, ErrorCode &refusal);

// The outputs a split of a known `length` needs, at least one.
int64_t outputs_needed(int64_t length);
