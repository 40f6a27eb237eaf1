// Moving a stretch of the input to the end of the output without passing it
// through the program's own buffer, where the system allows it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/disk.h"

enum class TransferResult { DONE, READ_FAILED, WRITE_FAILED, INPUT_ENDED };

// Appends the `length` bytes of `in` at `offset` to `out`. `buffer` (of
// `buffer_size` bytes) carries the bytes where the system cannot move them
// itself. `copied` receives the count appended.
TransferResult copy_input_range(FileHandle in, int64_t offset, int64_t length, FileHandle out,
                                unsigned char *buffer, std::size_t buffer_size, int64_t &copied);
