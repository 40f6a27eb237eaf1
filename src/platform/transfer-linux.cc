// Linux moves file bytes in the kernel: copy_file_range within one file
// system (sharing blocks where the file system can), sendfile between any
// two (an input on one disk, pieces on another), and splice from a pipe.
#include "platform/transfer.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

enum KernelRoute { COPY_RANGE, SEND_FILE, KERNEL_ROUTES };

// A route the kernel refused once is not asked again in this run: the
// refusal (another file system, a file system without the call) stays.
static bool route_refused[KERNEL_ROUTES] = {};

// Largest step of one call; both calls stop short of 2 GiB.
constexpr std::size_t KERNEL_STEP = 1 << 30;

// Errors that mean only "the system cannot move these bytes itself".
static bool copy_refused(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
           error == EPERM || error == ETXTBSY;
}

static ssize_t move_in_kernel(KernelRoute route, const TransferCursor &cursor, std::size_t length)
{
    off_t from = cursor.offset;
    if (route == COPY_RANGE)
        return copy_file_range(cursor.in, &from, cursor.out, nullptr, length, 0);
    return sendfile(cursor.out, cursor.in, &from, length);
}

// The call does not say which side failed; a read of one byte tells.
static TransferResult failing_side(const TransferCursor &cursor)
{
    unsigned char probe;
    return pread(cursor.in, &probe, 1, cursor.offset) < 0 ? TransferResult::READ_FAILED
                                                          : TransferResult::WRITE_FAILED;
}

// Moves what the route will move. DONE when the stretch is through, a
// failure, or INPUT_ENDED when the route stopped or was refused and the rest
// must go another way (a plain read then tells whether the input ended).
static TransferResult copy_in_kernel(KernelRoute route, TransferCursor &cursor)
{
    while (cursor.length > 0 && !route_refused[route]) {
        std::size_t step = cursor.length > static_cast<int64_t>(KERNEL_STEP)
                               ? KERNEL_STEP
                               : static_cast<std::size_t>(cursor.length);
        ssize_t moved = move_in_kernel(route, cursor, step);
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved < 0 && copy_refused(errno)) {
            route_refused[route] = true;
            break;
        }
        if (moved < 0) {
            note_failure(errno);
            return failing_side(cursor);
        }
        // Some file systems answer 0 where they cannot copy.
        if (moved == 0)
            break;
        cursor.offset += moved;
        cursor.length -= moved;
    }
    return cursor.length == 0 ? TransferResult::DONE : TransferResult::INPUT_ENDED;
}

TransferResult copy_input_range(TransferCursor &cursor, unsigned char *buffer,
                                std::size_t buffer_size)
{
    for (KernelRoute route : {COPY_RANGE, SEND_FILE}) {
        TransferResult result = copy_in_kernel(route, cursor);
        if (result != TransferResult::INPUT_ENDED)
            return result;
    }
    return copy_through_buffer(cursor, buffer, buffer_size);
}

// A stream goes to the piece by splice, with one copy instead of two. Its
// pages first move to a pipe of the program's own, so the writer at the
// other end of a pipe never waits on it while the piece is written, and the
// program never spins waiting for the writer. A file given with < splices
// into that pipe too; a stream splice refuses goes through the buffer.
constexpr int STAGE_PIPE_SIZE = 1 << 20;
static bool splice_refused = false;
static int stage[2] = {-1, -1};

// The stage, and a larger input pipe, so that both ends wake less often.
static bool open_stage(int in)
{
    if (stage[0] >= 0)
        return true;
    if (pipe2(stage, O_CLOEXEC) != 0)
        return false;
    fcntl(stage[1], F_SETPIPE_SZ, STAGE_PIPE_SIZE);
    fcntl(in, F_SETPIPE_SZ, STAGE_PIPE_SIZE);
    return true;
}

// Moves up to `length` bytes of the stream into the stage pipe; how many,
// 0 at the stream's end, or -1 with errno.
static ssize_t take_into_stage(int in, std::size_t length)
{
    ssize_t taken;
    while ((taken = splice(in, nullptr, stage[1], nullptr, length, SPLICE_F_MOVE)) < 0 && errno == EINTR) {
    }
    return taken;
}

// Writes `length` staged bytes to the file; false when the file's side fails.
static bool write_from_stage(int out, std::size_t length)
{
    while (length > 0) {
        ssize_t put = splice(stage[0], nullptr, out, nullptr, length, SPLICE_F_MOVE);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            note_failure(put < 0 ? errno : ENOSPC);
            return false;
        }
        length -= static_cast<std::size_t>(put);
    }
    return true;
}

TransferResult copy_stream(TransferCursor &cursor, unsigned char *buffer, std::size_t buffer_size)
{
    // Bytes a read took ahead of the pipe come before those still in it.
    int64_t held = static_cast<int64_t>(stream_bytes_held(cursor.in));
    if (held > 0) {
        int64_t asked = std::min(held, cursor.length);
        TransferCursor ahead = cursor;
        ahead.length = asked;
        TransferResult result = copy_stream_through_buffer(ahead, buffer, buffer_size);
        cursor.length -= asked - ahead.length;
        if (result != TransferResult::DONE)
            return result;
    }
    if (!splice_refused && !open_stage(cursor.in))
        splice_refused = true;
    while (cursor.length > 0 && !splice_refused) {
        std::size_t step = cursor.length > STAGE_PIPE_SIZE ? STAGE_PIPE_SIZE
                                                           : static_cast<std::size_t>(cursor.length);
        ssize_t taken = take_into_stage(cursor.in, step);
        if (taken < 0 && copy_refused(errno)) {
            splice_refused = true;
            break;
        }
        if (taken < 0) {
            note_failure(errno);
            return TransferResult::READ_FAILED;
        }
        if (taken == 0)
            return TransferResult::INPUT_ENDED;
        if (!write_from_stage(cursor.out, static_cast<std::size_t>(taken)))
            return TransferResult::WRITE_FAILED;
        cursor.length -= taken;
    }
    return copy_stream_through_buffer(cursor, buffer, buffer_size);
}
