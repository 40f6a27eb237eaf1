// The plain way to move a stretch of the input: through the one buffer, a
// buffer's worth at a time. splynt_blocks is built with this in place of the
// kernel transfers, so tests can hold the real program's pieces against it.
// It is written apart from the program's own buffer copy on purpose: the
// stand-in must not share the code it checks.
#include "platform/transfer.h"

// From the cursor's offset or, for a stream, from where it stands.
static TransferResult move_by_blocks(TransferCursor &cursor, unsigned char *buffer,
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
        cursor.offset += got;
        cursor.length -= got;
        if (got < static_cast<int64_t>(step))
            return TransferResult::INPUT_ENDED;
    }
    return TransferResult::DONE;
}

TransferResult copy_input_range(TransferCursor &cursor, unsigned char *buffer,
                                std::size_t buffer_size)
{
    return move_by_blocks(cursor, buffer, buffer_size, false);
}

TransferResult copy_stream(TransferCursor &cursor, unsigned char *buffer, std::size_t buffer_size)
{
    return move_by_blocks(cursor, buffer, buffer_size, true);
}
