/*
 * Moves a cursor's stretch in steps of at most one buffer, through one loop that serves both files
 * and streams; the two routines at the end differ only in the flag they pass. Bytes are written
 * first, then hashed or shown, and only then counted in the cursor, so the cursor never counts
 * bytes whose write failed.
 */
#include "platform/transfer.h"

// Reads a buffer's worth at a time, from the cursor's offset or, for a
// stream, from where it stands, and appends what came.
static TransferResult copy_by_reads(TransferCursor &cursor, unsigned char *buffer,
                                    std::size_t buffer_size, bool stream)
{
    while (cursor.length > 0) {
        std::size_t step = cursor.length > static_cast<int64_t>(buffer_size)
                               ? buffer_size
                               : static_cast<std::size_t>(cursor.length);
        int64_t got = stream ? read_stream(cursor.in, buffer, step)
                             : read_at(cursor.in, cursor.offset, buffer, step);
        if (got < 0)
            return TransferResult::READ_FAILED;
        if (!write_all(cursor.out, buffer, static_cast<std::size_t>(got)))
            return TransferResult::WRITE_FAILED;
        if (cursor.beside != nullptr)
            hash_piece_bytes(cursor.beside, buffer, static_cast<std::size_t>(got));
        if (cursor.watcher.see != nullptr)
            cursor.watcher.see(cursor.watcher.context, buffer, static_cast<std::size_t>(got));
        cursor.offset += got;
        cursor.length -= got;
        // A short read is taken as the end of the input. With 10 bytes to move and a buffer of 4,
        // the steps are 4, 4 and 2; if the last brings 1, that byte is already written and the
        // length left is 1.
        if (got < static_cast<int64_t>(step))
            return TransferResult::INPUT_ENDED;
    }
    return TransferResult::DONE;
}

TransferResult copy_through_buffer(TransferCursor &cursor, unsigned char *buffer,
                                   std::size_t buffer_size)
{
    return copy_by_reads(cursor, buffer, buffer_size, false);
}

TransferResult copy_stream_through_buffer(TransferCursor &cursor, unsigned char *buffer,
                                          std::size_t buffer_size)
{
    return copy_by_reads(cursor, buffer, buffer_size, true);
}
