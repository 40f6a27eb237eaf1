// The numbers of a split, fixed before copying starts.
#pragma once

#include <cstdint>

#include "core/errors.h"

// How the input is cut: what the engine, the finishing questions and the
// recovery feed go by, made once from what the user asked.
struct SplitPlan {
    int64_t length = 0;           // the input's length, UNKNOWN_LENGTH for a stream
    // Bytes each output may take: the user's size, the first disk's room
    // under fit-to-disk, the share of a number of files, or UNLIMITED_SIZE
    // for an empty input split into a number of files.
    int64_t piece_size = 0;
    // Outputs the plan makes (at most MAX_FILE_COUNT; 0 for a stream cut by
    // size): it only chooses the finishing questions.
    int16_t output_count = 0;
    // piece_size was derived from a number of files: a cut's shortfall goes
    // to the next output, so the number of files holds.
    bool size_from_count = false;
};

// The plan for an input of `length` bytes cut into pieces of `size` bytes,
// or, when `size` is 0, into `count` outputs, without a look at the names.
SplitPlan plan_pieces(int64_t size, int16_t count, int64_t length);

// The same, once the names are known to hold: false, with `refusal` set,
// when a number of files meets an input of unknown length (error 12), or
// when, without a disk pause, the outputs from number `first_number` would
// need numbers past 999 (error 13).
bool plan_split(int64_t size, int16_t count, int64_t length, int64_t first_number, SplitPlan &plan,
                ErrorCode &refusal);

// The outputs a split of a known `length` needs, at least one.
int64_t outputs_needed(int64_t size, int16_t count, int64_t length);
