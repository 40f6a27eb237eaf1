// For systems without a kernel copy between files: every byte goes through
// the buffer.
#include "platform/transfer.h"

TransferResult copy_input_range(TransferCursor &cursor, unsigned char *buffer,
                                std::size_t buffer_size)
{
    return copy_through_buffer(cursor, buffer, buffer_size);
}

TransferResult copy_stream(TransferCursor &cursor, unsigned char *buffer, std::size_t buffer_size)
{
    return copy_stream_through_buffer(cursor, buffer, buffer_size);
}
