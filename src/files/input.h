// The input file.
#pragma once

#include <cstdint>

#include "platform/file_handle.h"

// The open input, and where in it a split starts that goes on after the
// last piece of an interrupted run's list.
struct OpenInput {
    FileHandle file = NO_FILE;
    int64_t start = 0;
};

// Opens `in_name`; false, after error 4, when it cannot be opened.
bool open_input(OpenInput &input);

// The input's length as measured once, before the split: it plans the
// number of files and the transfers; UNKNOWN_LENGTH for a stream. A failure
// is error 11.
int64_t measure_input(const OpenInput &input);

void close_input(OpenInput &input);
