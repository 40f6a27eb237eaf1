// Linux moves file bytes in the kernel. Where input and output blocks line
// up on a file system that shares blocks, the piece takes the input's
// blocks; on the file systems that copy through the page cache, the bytes
// go by splice through a pipe of the program's own; elsewhere copy_file_range
// (which a network file system may do on its server) or sendfile moves them.
// A stream goes to the piece by splice too.
#include "platform/transfer.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/vfs.h>
#include <unistd.h>

enum KernelRoute { COPY_RANGE, SEND_FILE, KERNEL_ROUTES };

// A route the kernel refused once is not asked again in this run: the
// refusal (another file system, a file system without the call) stays.
static bool route_refused[KERNEL_ROUTES] = {};

// Largest step of one call; both calls stop short of 2 GiB.
constexpr std::size_t KERNEL_STEP = 1 << 30;

// Errors that mean only "the system cannot move these bytes itself".
// EBADF is copy_file_range's answer for an output opened for appending, as
// `>>` opens the standard output a join may write to.
static bool copy_refused(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
           error == EPERM || error == ETXTBSY || error == EBADF;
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
// failure, or ROUTE_REFUSED when the route refused or stopped short and the
// rest must go another way (a plain read then tells whether the input ended).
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
    return cursor.length == 0 ? TransferResult::DONE : TransferResult::ROUTE_REFUSED;
}

// The stage: a pipe of the program's own between input and output. Pages
// of a file or a stream move into it without a copy and from it to the piece
// with one, a megabyte a call. It is empty between calls; a call that fails
// half-way closes it, so that no stale bytes reach a later piece.
constexpr int STAGE_PIPE_SIZE = 1 << 20;
static int stage[2] = {-1, -1};
static std::size_t stage_size = 0;

static bool open_stage()
{
    if (stage[0] >= 0)
        return true;
    if (pipe2(stage, O_CLOEXEC) != 0)
        return false;
    // Where the system allows no pipe this large, the pipe's own size is the step.
    fcntl(stage[1], F_SETPIPE_SZ, STAGE_PIPE_SIZE);
    int size = fcntl(stage[1], F_GETPIPE_SZ);
    stage_size = size > 0 ? static_cast<std::size_t>(size) : 4096;
    return true;
}

static void drop_stage()
{
    close(stage[0]);
    close(stage[1]);
    stage[0] = stage[1] = -1;
}

enum StagePut { PUT, PUT_REFUSED, PUT_FAILED };

// Writes the `length` staged bytes to the file, counting down `length` as
// they go. On a failure the stage is dropped with what it still held.
static StagePut write_from_stage(int out, std::size_t &length)
{
    while (length > 0) {
        ssize_t put = splice(stage[0], nullptr, out, nullptr, length, SPLICE_F_MOVE);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            int error = put < 0 ? errno : ENOSPC;
            drop_stage();
            note_failure(error);
            return copy_refused(error) ? PUT_REFUSED : PUT_FAILED;
        }
        length -= static_cast<std::size_t>(put);
    }
    return PUT;
}

// The most one call moves through the stage of the `length` still to move.
static std::size_t stage_step(int64_t length)
{
    return length > static_cast<int64_t>(stage_size) ? stage_size : static_cast<std::size_t>(length);
}

// Moves up to `length` bytes into the stage, from `offset` of a file or, for
// a stream (no offset), from where it stands. How many; 0 at the input's end
// or, with `refused` set, where splice refused; -1 on a failure.
static ssize_t take_into_stage(int in, loff_t *offset, std::size_t length, bool &refused)
{
    ssize_t taken;
    while ((taken = splice(in, offset, stage[1], nullptr, length, SPLICE_F_MOVE)) < 0 && errno == EINTR) {
    }
    if (taken < 0 && copy_refused(errno)) {
        refused = true;
        return 0;
    }
    if (taken < 0)
        note_failure(errno);
    return taken;
}

// Drops the input's cached pages before `end`. The kernel drops only whole
// folios, which the cache makes up to a few MiB large, so each call reaches
// back over what an earlier call could not drop; the bytes before `end`
// have all moved.
static void drop_behind(int in, int64_t end)
{
    constexpr int64_t REACH_BACK = 8 << 20;
    int64_t start = std::max<int64_t>(0, end - REACH_BACK);
    posix_fadvise(in, start, end - start, POSIX_FADV_DONTNEED);
}

// A file system that splice, file to pipe or pipe to file, refused.
static bool file_splice_refused = false;

// Moves `length` bytes of the stretch through the stage; ROUTE_REFUSED where
// splice was refused or found no more bytes (the input may have ended), and
// the rest must go another way.
static TransferResult stage_file_bytes(TransferCursor &cursor, int64_t length)
{
    if (!file_splice_refused && !open_stage())
        file_splice_refused = true;
    while (length > 0 && !file_splice_refused) {
        loff_t from = cursor.offset;
        ssize_t taken = take_into_stage(cursor.in, &from, stage_step(length), file_splice_refused);
        if (taken < 0)
            return TransferResult::READ_FAILED;
        if (taken == 0)
            break;
        std::size_t left = static_cast<std::size_t>(taken);
        StagePut put = write_from_stage(cursor.out, left);
        int64_t moved = taken - static_cast<int64_t>(left);
        if (moved > 0 && !cursor.read_again && drops_cache_behind(cursor.in))
            drop_behind(cursor.in, cursor.offset + moved);
        cursor.offset += moved;
        cursor.length -= moved;
        length -= moved;
        if (put == PUT_FAILED)
            return TransferResult::WRITE_FAILED;
        if (put == PUT_REFUSED)
            file_splice_refused = true;
    }
    return length == 0 ? TransferResult::DONE : TransferResult::ROUTE_REFUSED;
}

// What the transfer needs to know of the file system a file is on.
struct FileSystem {
    long type;
    int64_t block;
};

static bool file_system_of(int file, FileSystem &system)
{
    struct statfs figures;
    if (fstatfs(file, &figures) != 0)
        return false;
    system = FileSystem{static_cast<long>(figures.f_type), static_cast<int64_t>(figures.f_bsize)};
    return true;
}

// File systems whose own copy between files goes through the page cache 64
// KiB at a time: there the stage moves the same bytes in fewer, larger writes
// (measured with bench/run-bench). Others keep copy_file_range, which some
// hand to a server.
static bool copies_through_page_cache(long type)
{
    return type == EXT4_SUPER_MAGIC || type == XFS_SUPER_MAGIC || type == BTRFS_SUPER_MAGIC ||
           type == TMPFS_MAGIC;
}

static bool shares_blocks(long type)
{
    return type == XFS_SUPER_MAGIC || type == BTRFS_SUPER_MAGIC;
}

// Where input and output offsets lie alike within a block, the head up to
// the input's next block boundary is copied and the whole blocks after it
// are shared; the output's position then moves past them. Anything that
// stops the sharing leaves the rest for the stage to copy.
static TransferResult share_blocks_that_line_up(TransferCursor &cursor, int64_t block)
{
    if (block <= 0 || cursor.length < block)
        return TransferResult::DONE;
    off_t at = lseek(cursor.out, 0, SEEK_CUR);
    int64_t head = (block - cursor.offset % block) % block;
    if (at < 0 || (cursor.offset - at) % block != 0 || cursor.length - head < block)
        return TransferResult::DONE;
    TransferResult result = stage_file_bytes(cursor, head);
    if (result != TransferResult::DONE)
        return result;
    int64_t whole = cursor.length / block * block;
    file_clone_range range{static_cast<int64_t>(cursor.in), static_cast<uint64_t>(cursor.offset),
                           static_cast<uint64_t>(whole), static_cast<uint64_t>(at + head)};
    if (ioctl(cursor.out, FICLONERANGE, &range) != 0)
        return TransferResult::DONE;
    if (lseek(cursor.out, at + head + whole, SEEK_SET) < 0) {
        note_failure(errno);
        return TransferResult::WRITE_FAILED;
    }
    cursor.offset += whole;
    cursor.length -= whole;
    return TransferResult::DONE;
}

// The file system of `file`, from what the caller kept of it where it did.
static bool kept_file_system(int file, KeptFileSystem *kept, FileSystem &system)
{
    if (kept != nullptr && kept->known) {
        system = FileSystem{kept->type, kept->block};
        return true;
    }
    if (!file_system_of(file, system))
        return false;
    if (kept != nullptr)
        *kept = KeptFileSystem{true, system.type, system.block};
    return true;
}

// The stage's route, for input and output on file systems that copy through
// the page cache; false where it is not theirs.
static bool stage_route(TransferCursor &cursor, TransferResult &result)
{
    FileSystem from, to;
    if (file_splice_refused || !kept_file_system(cursor.in, cursor.input_system, from) ||
        !kept_file_system(cursor.out, cursor.output_system, to) ||
        !copies_through_page_cache(from.type) || !copies_through_page_cache(to.type))
        return false;
    result = TransferResult::DONE;
    if (from.type == to.type && shares_blocks(to.type))
        result = share_blocks_that_line_up(cursor, to.block);
    if (result == TransferResult::DONE)
        result = stage_file_bytes(cursor, cursor.length);
    return true;
}

TransferResult copy_input_range(TransferCursor &cursor, unsigned char *buffer,
                                std::size_t buffer_size)
{
    // Bytes the kernel moves never pass where they could be hashed.
    if (bytes_are_seen(cursor))
        return copy_through_buffer(cursor, buffer, buffer_size);
    TransferResult result;
    if (stage_route(cursor, result) && result != TransferResult::ROUTE_REFUSED)
        return result;
    for (KernelRoute route : {COPY_RANGE, SEND_FILE}) {
        result = copy_in_kernel(route, cursor);
        if (result != TransferResult::ROUTE_REFUSED)
            return result;
    }
    return copy_through_buffer(cursor, buffer, buffer_size);
}

// A stream's pages first move to the stage, so the writer at the other end
// of a pipe never waits on it while the piece is written, and the program
// never spins waiting for the writer. A file given with < splices into the
// stage too; a stream splice refuses goes through the buffer.
static bool stream_splice_refused = false;

TransferResult copy_stream(TransferCursor &cursor, unsigned char *buffer, std::size_t buffer_size)
{
    if (bytes_are_seen(cursor))
        return copy_stream_through_buffer(cursor, buffer, buffer_size);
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
    bool fresh = stage[0] < 0;
    if (!stream_splice_refused && !open_stage())
        stream_splice_refused = true;
    // A larger input pipe too, so that both ends wake less often.
    if (!stream_splice_refused && fresh)
        fcntl(cursor.in, F_SETPIPE_SZ, STAGE_PIPE_SIZE);
    while (cursor.length > 0 && !stream_splice_refused) {
        ssize_t taken = take_into_stage(cursor.in, nullptr, stage_step(cursor.length), stream_splice_refused);
        if (taken < 0)
            return TransferResult::READ_FAILED;
        if (taken == 0 && stream_splice_refused)
            break;
        if (taken == 0)
            return TransferResult::INPUT_ENDED;
        std::size_t left = static_cast<std::size_t>(taken);
        if (write_from_stage(cursor.out, left) != PUT)
            return TransferResult::WRITE_FAILED;
        cursor.length -= taken;
    }
    return copy_stream_through_buffer(cursor, buffer, buffer_size);
}
