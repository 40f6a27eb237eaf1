// For the disk variants: why the last call that failed did, noted where it
// failed, and the single reads that the whole reads are made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_handle.h"

// A system's error code, or one of the program's own below: negative, so
// apart from every system's codes.
using FailureCode = int64_t;
constexpr FailureCode REFUSED_KIND = -1;
constexpr FailureCode IS_A_TERMINAL = -2;
constexpr FailureCode NOT_A_BYTE_STREAM = -3;
constexpr FailureCode INPUT_CLOSED = -4;
constexpr FailureCode OUTPUT_CLOSED = -5;

// Each thread notes its own: one that hashes beside the copy may fail
// while the copy thread notes a failure of its own.
extern thread_local FailureCode last_failure;

// Returns `result` after noting `error` as the reason of a failure.
template <typename Result> Result failed(Result result, FailureCode error)
{
    last_failure = error;
    return result;
}

// Each variant's own: the system's text for its error code `error`.
std::string system_reason(FailureCode error);
// Each variant's own: the reason for a terminal where a file was wanted.
extern const char TERMINAL_REASON[];
// Each variant's own: the reason for an input of a kind that is refused.
extern const char REFUSED_KIND_REASON[];

// Each variant's own: one read of up to `length` bytes at `offset`, or for a
// stream (offset -1) from where it stands; the count, 0 at the end, or -1
// with the failure noted.
int64_t read_once(FileHandle file, int64_t offset, unsigned char *buffer, std::size_t length);
