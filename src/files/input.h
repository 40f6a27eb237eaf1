// The input file.
#pragma once

#include <cstdint>

// Opens `in_name`; false, after error 4, when it cannot be opened.
bool open_input();

// The input's length as measured once, before the split: it plans the
// number of files and the transfers; UNKNOWN_LENGTH for a stream. A failure
// is error 11.
int64_t measure_input();

void close_input();
