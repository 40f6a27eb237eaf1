// The plain way to move a stretch of the input: through the one buffer, a
// buffer's worth at a time. splynt_blocks is built with this in place of the
// kernel transfers, so tests can hold the real program's pieces against it.
#include "platform/transfer.h"

TransferResult copy_input_range(FileHandle in, int64_t offset, int64_t length, FileHandle out,
                                unsigned char *buffer, std::size_t buffer_size, int64_t &copied)
{
    copied = 0;
    while (length > 0) {
        std::size_t step = length > static_cast<int64_t>(buffer_size) ? buffer_size
                                                                       : static_cast<std::size_t>(length);
        int64_t got = read_at(in, offset, buffer, step);
        if (got < 0)
            return TransferResult::READ_FAILED;
        if (!write_all(out, buffer, static_cast<std::size_t>(got)))
            return TransferResult::WRITE_FAILED;
        copied += got;
        if (got < static_cast<int64_t>(step))
            return TransferResult::INPUT_ENDED;
        offset += got;
        length -= got;
    }
    return TransferResult::DONE;
}
