// The copy loop that cuts the input into the output series.
#pragma once

#include <cstdint>

// The logical block: every cut, message and question follows from reading
// the input in blocks of this size.
constexpr int64_t SPLIT_BUFFER_SIZE = 31744;
// The most positions a boundary search examines.
constexpr int64_t CUT_WINDOW = 5000;

// Copies the input into the series from the first output, which is open,
// to the last, which is left open.
void split_file();

// Appends `length` input bytes from `offset` to the current output; true
// when the end-of-file mark ended the chunk.
bool write_chunk(int64_t offset, int64_t length);

void announce_output();

// Closes the current output, if one is open; a failure is error 9.
void close_output();
