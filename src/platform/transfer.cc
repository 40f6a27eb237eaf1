#include "platform/transfer.h"

#include <cerrno>
#include <sys/sendfile.h>
#include <unistd.h>

// Errors that mean only "the system cannot move these bytes itself".
static bool copy_refused(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
           error == EPERM || error == ETXTBSY;
}

// The two ways the kernel can move file bytes itself: copy_file_range within
// one file system, sendfile between any two (an input on one disk, pieces
// on another).
enum class KernelRoute { COPY_RANGE, SEND_FILE };

// Largest step of one call; both calls stop short of 2 GiB.
constexpr std::size_t KERNEL_STEP = 1 << 30;

static ssize_t move_in_kernel(KernelRoute route, FileHandle in, int64_t offset, FileHandle out,
                              std::size_t length)
{
    off_t from = offset;
    if (route == KernelRoute::COPY_RANGE)
        return copy_file_range(in, &from, out, nullptr, length, 0);
    return sendfile(out, in, &from, length);
}

// Moves bytes inside the kernel; false when the kernel refuses or stops
// short, and the caller should carry the rest another way.
static bool copy_in_kernel(KernelRoute route, FileHandle in, int64_t &offset, int64_t &length,
                           FileHandle out, int64_t &copied, TransferResult &result)
{
    result = TransferResult::DONE;
    while (length > 0) {
        std::size_t step = length > static_cast<int64_t>(KERNEL_STEP) ? KERNEL_STEP
                                                                        : static_cast<std::size_t>(length);
        ssize_t moved = move_in_kernel(route, in, offset, out, step);
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved < 0 && copied == 0 && copy_refused(errno))
            return false;
        if (moved < 0) {
            // The failing side is not named by the call; a read of one byte tells.
            unsigned char probe;
            result = pread(in, &probe, 1, offset) < 0 ? TransferResult::READ_FAILED
                                                       : TransferResult::WRITE_FAILED;
            return true;
        }
        // Some file systems answer 0 where they cannot copy; a plain read
        // then tells whether the input really ended.
        if (moved == 0)
            return false;
        offset += moved;
        length -= moved;
        copied += moved;
    }
    return true;
}

static TransferResult copy_through_buffer(FileHandle in, int64_t offset, int64_t length,
                                          FileHandle out, unsigned char *buffer,
                                          std::size_t buffer_size, int64_t &copied)
{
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

TransferResult copy_input_range(FileHandle in, int64_t offset, int64_t length, FileHandle out,
                                unsigned char *buffer, std::size_t buffer_size, int64_t &copied)
{
    copied = 0;
    TransferResult result;
    if (copy_in_kernel(KernelRoute::COPY_RANGE, in, offset, length, out, copied, result) ||
        copy_in_kernel(KernelRoute::SEND_FILE, in, offset, length, out, copied, result))
        return result;
    return copy_through_buffer(in, offset, length, out, buffer, buffer_size, copied);
}
