#include "platform/transfer.h"

TransferResult copy_through_buffer(TransferCursor &cursor, unsigned char *buffer,
                                   std::size_t buffer_size)
{
    while (cursor.length > 0) {
        std::size_t step = cursor.length > static_cast<int64_t>(buffer_size)
                               ? buffer_size
                               : static_cast<std::size_t>(cursor.length);
        int64_t got = read_at(cursor.in, cursor.offset, buffer, step);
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

TransferResult copy_stream_through_buffer(TransferCursor &cursor, unsigned char *buffer,
                                          std::size_t buffer_size)
{
    while (cursor.length > 0) {
        std::size_t step = cursor.length > static_cast<int64_t>(buffer_size)
                               ? buffer_size
                               : static_cast<std::size_t>(cursor.length);
        int64_t got = read_stream(cursor.in, buffer, step);
        if (got < 0)
            return TransferResult::READ_FAILED;
        if (!write_all(cursor.out, buffer, static_cast<std::size_t>(got)))
            return TransferResult::WRITE_FAILED;
        cursor.length -= got;
        if (got < static_cast<int64_t>(step))
            return TransferResult::INPUT_ENDED;
    }
    return TransferResult::DONE;
}
