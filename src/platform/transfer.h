// Moving a stretch of the input to the end of the output, without passing it
// through the program's own buffer where the system allows it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/disk.h"
#include "platform/hash_beside.h"

// INPUT_ENDED: the input ended before the stretch did (a stream's end, or a
// file cut shorter). ROUTE_REFUSED: one way of moving the bytes (a kernel
// call) moves no more of them and the rest must go another way; it passes
// only between a platform's own routes, the routines below never return it.
enum class TransferResult { DONE, READ_FAILED, WRITE_FAILED, INPUT_ENDED, ROUTE_REFUSED };

// What else sees the bytes on their way, once they are written (the
// recovery slices being summed up): `see` is called with each stretch.
struct ByteWatcher {
    void (*see)(void *context, const unsigned char *bytes, std::size_t length) = nullptr;
    void *context = nullptr;
};

// What a transfer learnt of a file's file system, kept by the caller for as
// long as that file stays open (the split's input, the join's output), so
// that each piece does not ask again.
struct KeptFileSystem {
    bool known = false;
    long type = 0;
    int64_t block = 0;
};

// A stretch still to move: `length` bytes of `in` from `offset`, appended to
// `out`, and handed to `beside` or shown to `watcher` when there are such
// (the bytes then go through the buffer). The routines below advance it as
// bytes move. `read_again`: the stretch is read again to be hashed, so the input's
// cache is kept. `input_system`, `output_system`: where the input's and
// the output's file systems are kept.
struct TransferCursor {
    FileHandle in;
    int64_t offset;
    int64_t length;
    FileHandle out;
    PieceHash *beside = nullptr;
    bool read_again = false;
    KeptFileSystem *input_system = nullptr;
    KeptFileSystem *output_system = nullptr;
    ByteWatcher watcher = {};
};

// True when the bytes of `cursor` must pass through the buffer, to be seen.
inline bool bytes_are_seen(const TransferCursor &cursor)
{
    return cursor.beside != nullptr || cursor.watcher.see != nullptr;
}

// Moves the whole stretch. `buffer` (of `buffer_size` bytes) carries the
// bytes where the system cannot move them itself.
TransferResult copy_input_range(TransferCursor &cursor, unsigned char *buffer,
                                std::size_t buffer_size);

// Moves the stretch through `buffer` with plain reads and writes: the way
// every platform has, and the one the others fall back to.
TransferResult copy_through_buffer(TransferCursor &cursor, unsigned char *buffer,
                                   std::size_t buffer_size);

// Moves up to `cursor.length` bytes from the stream `cursor.in` (its offset
// is not used) to `cursor.out`; INPUT_ENDED when the stream ended first,
// with the cursor telling how many came.
TransferResult copy_stream(TransferCursor &cursor, unsigned char *buffer, std::size_t buffer_size);

// The same through `buffer`, with plain reads and writes.
TransferResult copy_stream_through_buffer(TransferCursor &cursor, unsigned char *buffer,
                                          std::size_t buffer_size);
