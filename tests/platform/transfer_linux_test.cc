// The Linux transfer's routes and fallbacks, with the kernel calls replaced
// by scripted ones in this test program: the file system each file is on,
// the copy calls, splice and the clone of blocks. Each route is chosen,
// refused, stops short or fails in turn, and the bytes must still arrive
// whole, through the next route or the buffer. Each case runs in a child
// process of its own, since a refused route is remembered for the rest of
// the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

#include "platform/disk.h"
#include "platform/transfer.h"
#include "test_data.h"

namespace {

// What one scripted kernel call does: refuse with an errno, or move up to
// `budget` bytes in all (-1: no limit) and then answer 0.
struct RouteScript {
    int refuse_with = 0;
    int64_t budget = -1;
    int calls = 0;
};

RouteScript copy_range_script;
RouteScript send_file_script;

ssize_t scripted_move(RouteScript &script, int in, off_t *offset, int out, size_t length)
{
    ++script.calls;
    if (script.refuse_with != 0) {
        errno = script.refuse_with;
        return -1;
    }
    size_t step = std::min<size_t>(length, 4096);
    if (script.budget >= 0)
        step = std::min<size_t>(step, static_cast<size_t>(script.budget));
    char bytes[4096];
    ssize_t got = pread(in, bytes, step, *offset);
    if (got <= 0)
        return got;
    if (write(out, bytes, static_cast<size_t>(got)) != got)
        return -1;
    *offset += got;
    if (script.budget >= 0)
        script.budget -= got;
    return got;
}

// The file systems the files are on: a network file system, where only the
// copy calls and the buffer serve, unless a case says otherwise.
long input_system = NFS_SUPER_MAGIC;
long output_system = NFS_SUPER_MAGIC;
int scripted_output = -1;
int input_system_asked = 0;
int output_system_asked = 0;

// Splice as the kernel does it, but refusing on either side when told, and
// taking at most `put_budget` bytes into files (-1: no limit) before failing
// with `put_error`.
struct SpliceScript {
    int refuse_take = 0;
    int refuse_put = 0;
    int64_t put_budget = -1;
    int put_error = ENOSPC;
    int takes = 0;
    int puts = 0;
};

SpliceScript splice_script;

// The clones asked for, and what the clone answers: done, or an errno.
struct CloneCall {
    uint64_t from, length, to;
    bool operator==(const CloneCall &) const = default;
};

std::vector<CloneCall> clones;
int refuse_clone = 0;

// writev as the kernel does it, but taking at most `step` bytes a call (a
// short write) and `budget` in all (-1: no limit) before failing with ENOSPC.
struct GatherScript {
    std::size_t step = SIZE_MAX;
    int64_t budget = -1;
    int calls = 0;
};

GatherScript gather_script;

bool is_pipe(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

} // namespace

extern "C" ssize_t copy_file_range(int in, off_t *in_offset, int out, off_t *, size_t length,
                                   unsigned int)
{
    return scripted_move(copy_range_script, in, in_offset, out, length);
}

extern "C" ssize_t sendfile64(int out, int in, off_t *offset, size_t length)
{
    return scripted_move(send_file_script, in, offset, out, length);
}

extern "C" int fstatfs(int fd, struct statfs *figures) noexcept
{
    std::memset(figures, 0, sizeof *figures);
    figures->f_type = fd == scripted_output ? output_system : input_system;
    input_system_asked += fd == scripted_output ? 0 : 1;
    output_system_asked += fd == scripted_output ? 1 : 0;
    figures->f_bsize = 4096;
    return 0;
}

extern "C" ssize_t splice(int in, loff_t *in_offset, int out, loff_t *out_offset, size_t length,
                          unsigned int flags)
{
    bool take = is_pipe(out);
    int refusal = take ? splice_script.refuse_take : splice_script.refuse_put;
    ++(take ? splice_script.takes : splice_script.puts);
    if (refusal != 0) {
        errno = refusal;
        return -1;
    }
    if (!take && splice_script.put_budget >= 0) {
        if (splice_script.put_budget == 0) {
            errno = splice_script.put_error;
            return -1;
        }
        length = std::min<size_t>(length, static_cast<size_t>(splice_script.put_budget));
    }
    ssize_t moved = syscall(SYS_splice, in, in_offset, out, out_offset, length, flags);
    if (!take && moved > 0 && splice_script.put_budget >= 0)
        splice_script.put_budget -= moved;
    return moved;
}

extern "C" ssize_t writev(int fd, const struct iovec *vector, int count)
{
    ++gather_script.calls;
    std::size_t most = gather_script.step;
    if (gather_script.budget >= 0)
        most = std::min(most, static_cast<std::size_t>(gather_script.budget));
    if (most == 0) {
        errno = ENOSPC;
        return -1;
    }
    std::vector<struct iovec> taken;
    for (int i = 0; i < count && most > 0; ++i) {
        std::size_t length = std::min(vector[i].iov_len, most);
        taken.push_back({vector[i].iov_base, length});
        most -= length;
    }
    ssize_t put = syscall(SYS_writev, fd, taken.data(), static_cast<int>(taken.size()));
    if (put > 0 && gather_script.budget >= 0)
        gather_script.budget -= put;
    return put;
}

// A clone that copies the range where the real one would share it, and,
// like it, leaves the output's position where it was.
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list arguments;
    va_start(arguments, request);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    if (request != FICLONERANGE)
        return static_cast<int>(syscall(SYS_ioctl, fd, request, argument));
    auto *range = static_cast<file_clone_range *>(argument);
    if (refuse_clone != 0) {
        errno = refuse_clone;
        return -1;
    }
    clones.push_back({range->src_offset, range->src_length, range->dest_offset});
    std::string bytes(range->src_length, '\0');
    if (pread(static_cast<int>(range->src_fd), bytes.data(), bytes.size(),
              static_cast<off_t>(range->src_offset)) != static_cast<ssize_t>(bytes.size()) ||
        pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(range->dest_offset)) !=
            static_cast<ssize_t>(bytes.size()))
        return -1;
    return 0;
}

namespace {

// Files for one case: an input of random bytes and an empty output.
struct Stretch {
    std::string dir = make_temp_dir();
    std::string input;
    int in = -1, out = -1;
    explicit Stretch(std::size_t size = 100000) : input(random_bytes(size, 5))
    {
        write_file(dir + "/in", input);
        in = open((dir + "/in").c_str(), O_RDONLY);
        out = open((dir + "/out").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        scripted_output = out;
    }
    ~Stretch()
    {
        close(in);
        close(out);
        remove_tree(dir);
    }
    // Moves `length` bytes from `offset` to the end of the output; true when
    // they came out right and the output's position is at its end, where
    // the next bytes go.
    bool move(int64_t offset, int64_t length, TransferResult expected = TransferResult::DONE,
              KeptFileSystem *kept = nullptr, KeptFileSystem *kept_output = nullptr)
    {
        std::size_t before = read_file(dir + "/out").size();
        unsigned char buffer[31744];
        TransferCursor cursor{in, offset, length, out};
        cursor.input_system = kept;
        cursor.output_system = kept_output;
        if (copy_input_range(cursor, buffer, sizeof buffer) != expected)
            return false;
        std::string made = read_file(dir + "/out");
        return made.substr(before) ==
                   input.substr(static_cast<size_t>(offset), static_cast<size_t>(length)) &&
               lseek(out, 0, SEEK_CUR) == static_cast<off_t>(made.size());
    }
    // Starts a new output, as the next piece does.
    void next_output()
    {
        close(out);
        unlink((dir + "/out").c_str());
        out = open((dir + "/out").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        scripted_output = out;
    }
};

// Runs `check` in a child with fresh routes; the child's exit code says
// whether it held.
#define EXPECT_IN_CHILD(check) EXPECT_EXIT(std::exit((check) ? 0 : 1), ::testing::ExitedWithCode(0), "")

} // namespace

TEST(TransferLinux, CopyThatStopsShortThenARefusedSendfileFallsBackToTheBuffer)
{
    EXPECT_IN_CHILD(([] {
        copy_range_script.budget = 10000;
        send_file_script.refuse_with = EINVAL;
        Stretch stretch;
        return stretch.move(0, 100000) && copy_range_script.calls > 0 && send_file_script.calls == 1;
    }()));
}

TEST(TransferLinux, RefusedCopyGoesBySendfileAndIsNotAskedAgain)
{
    EXPECT_IN_CHILD(([] {
        copy_range_script.refuse_with = EXDEV;
        Stretch stretch;
        bool whole = stretch.move(0, 50000) && stretch.move(50000, 50000);
        return whole && copy_range_script.calls == 1 && send_file_script.calls > 2;
    }()));
}

TEST(TransferLinux, BothRoutesRefusedGoThroughTheBufferAndAreNotAskedAgain)
{
    EXPECT_IN_CHILD(([] {
        copy_range_script.refuse_with = ENOSYS;
        send_file_script.refuse_with = EINVAL;
        Stretch stretch;
        bool whole = stretch.move(0, 30000) && stretch.move(30000, 70000);
        return whole && copy_range_script.calls == 1 && send_file_script.calls == 1;
    }()));
}

TEST(TransferLinux, SendfileThatStopsShortFallsBackToTheBuffer)
{
    EXPECT_IN_CHILD(([] {
        copy_range_script.refuse_with = EXDEV;
        send_file_script.budget = 20000;
        Stretch stretch;
        return stretch.move(0, 100000);
    }()));
}

TEST(TransferLinux, FailureThatIsNoRefusalIsAWriteFailure)
{
    EXPECT_IN_CHILD(([] {
        copy_range_script.refuse_with = ENOSPC;
        Stretch stretch;
        unsigned char buffer[31744];
        TransferCursor cursor{stretch.in, 0, 1000, stretch.out};
        return copy_input_range(cursor, buffer, sizeof buffer) == TransferResult::WRITE_FAILED &&
               send_file_script.calls == 0;
    }()));
}

// On either route, an input shorter than the stretch is told by the buffer's read.
TEST(TransferLinux, InputThatEndsEarlyIsToldByTheBuffer)
{
    for (long system : {NFS_SUPER_MAGIC, EXT4_SUPER_MAGIC}) {
        EXPECT_IN_CHILD(([system] {
            input_system = output_system = system;
            Stretch stretch;
            unsigned char buffer[31744];
            TransferCursor cursor{stretch.in, 90000, 20000, stretch.out};
            return copy_input_range(cursor, buffer, sizeof buffer) == TransferResult::INPUT_ENDED &&
                   cursor.offset == 100000 &&
                   read_file(stretch.dir + "/out") == stretch.input.substr(90000);
        }()));
    }
}

// A join's output stays open through the join: where the caller keeps its
// file system, each piece after the first asks only about its own, and the
// kept block size still lets aligned pieces share their blocks.
TEST(TransferLinux, TheOutputsFileSystemIsAskedOnceWhereTheCallerKeepsIt)
{
    for (long system : {NFS_SUPER_MAGIC, EXT4_SUPER_MAGIC, XFS_SUPER_MAGIC}) {
        EXPECT_IN_CHILD(([system] {
            input_system = output_system = system;
            Stretch stretch;
            KeptFileSystem kept;
            bool whole = true;
            for (int piece = 0; piece < 4; ++piece)
                whole = stretch.move(piece * 8192, 8192, TransferResult::DONE, nullptr, &kept) && whole;
            std::size_t shared = system == XFS_SUPER_MAGIC ? 4 : 0;
            return whole && output_system_asked == 1 && input_system_asked == 4 && kept.known &&
                   kept.type == system && kept.block == 4096 && clones.size() == shared;
        }()));
    }
}

// The input's file system cannot change while it is open: where the caller
// keeps what the first transfer found, the pieces after it do not ask
// again, and the route stays the one for that file system. Each new
// output is asked about.
TEST(TransferLinux, TheInputsFileSystemIsAskedOnceWhereTheCallerKeepsIt)
{
    for (long system : {NFS_SUPER_MAGIC, EXT4_SUPER_MAGIC}) {
        EXPECT_IN_CHILD(([system] {
            input_system = output_system = system;
            Stretch stretch;
            KeptFileSystem kept;
            bool whole = true;
            for (int piece = 0; piece < 4; ++piece) {
                whole = stretch.move(piece * 25000, 25000, TransferResult::DONE, &kept) && whole;
                stretch.next_output();
            }
            bool staged = splice_script.takes > 0;
            return whole && input_system_asked == 1 && kept.known && kept.type == system &&
                   staged == (system == EXT4_SUPER_MAGIC) && (copy_range_script.calls > 0) != staged;
        }()));
    }
}

// Where the kernel would copy through the page cache, splice through the
// program's pipe moves the bytes, stretches longer than that pipe as well,
// and the copy calls are not asked. Between two such file systems too.
TEST(TransferLinux, PageCacheFileSystemsGoByTheStage)
{
    for (long to : {EXT4_SUPER_MAGIC, TMPFS_MAGIC, XFS_SUPER_MAGIC}) {
        EXPECT_IN_CHILD(([to] {
            input_system = EXT4_SUPER_MAGIC;
            output_system = to;
            Stretch stretch(3 * 1024 * 1024 + 5);
            bool whole = stretch.move(0, 1) && stretch.move(1, 99999) &&
                         stretch.move(100000, 3 * 1024 * 1024 - 99995);
            return whole && splice_script.takes >= 5 && copy_range_script.calls == 0 &&
                   send_file_script.calls == 0 && clones.empty();
        }()));
    }
}

// Splice refused on either side: the copy calls take over, and splice is
// not asked again.
TEST(TransferLinux, RefusedSpliceGoesByTheCopyCallsAndIsNotAskedAgain)
{
    for (bool take_side : {true, false}) {
        EXPECT_IN_CHILD(([take_side] {
            input_system = output_system = EXT4_SUPER_MAGIC;
            (take_side ? splice_script.refuse_take : splice_script.refuse_put) = EINVAL;
            Stretch stretch;
            bool whole = stretch.move(0, 40000) && stretch.move(40000, 60000);
            return whole && splice_script.takes == 1 && copy_range_script.calls > 0;
        }()));
    }
}

// An output that fails part-way: a write failure with the cursor at the
// last byte written, and no byte of the failed stretch reaches the next
// output.
TEST(TransferLinux, OutputThatFailsPartWayLeavesNoBytesForTheNext)
{
    EXPECT_IN_CHILD(([] {
        input_system = output_system = EXT4_SUPER_MAGIC;
        splice_script.put_budget = 1500000;
        Stretch stretch(3 * 1024 * 1024);
        unsigned char buffer[31744];
        TransferCursor cursor{stretch.in, 0, 3 * 1024 * 1024, stretch.out};
        bool failed = copy_input_range(cursor, buffer, sizeof buffer) == TransferResult::WRITE_FAILED &&
                      cursor.offset == 1500000 &&
                      read_file(stretch.dir + "/out") == stretch.input.substr(0, 1500000);
        splice_script.put_budget = -1;
        stretch.next_output();
        return failed && stretch.move(2000000, 1000);
    }()));
}

struct SharingCase {
    const char *name;
    long input_system, output_system;
    int64_t output_at; // bytes in the output before the stretch
    int64_t offset, length;
    int refuse_with;
    std::vector<CloneCall> expected;
};

// Blocks are shared where input and output offsets lie alike within a block
// and a whole block follows: the head is copied up to the block boundary,
// the whole blocks are cloned, the tail is copied.
TEST(TransferLinux, OnlyBlocksThatLineUpAreShared)
{
    constexpr long XFS = XFS_SUPER_MAGIC, BTRFS = BTRFS_SUPER_MAGIC;
    const SharingCase cases[] = {
        {"aligned from the start", XFS, XFS, 0, 0, 3 * 4096 + 100, 0, {{0, 3 * 4096, 0}}},
        {"alike within a block", BTRFS, BTRFS, 10, 2 * 4096 + 10, 5 * 4096, 0,
         {{3 * 4096, 4 * 4096, 4096}}},
        {"exactly whole blocks", XFS, XFS, 4096, 8192, 2 * 4096, 0, {{8192, 8192, 4096}}},
        {"offsets not alike", XFS, XFS, 0, 100, 5 * 4096, 0, {}},
        {"no whole block after the head", XFS, XFS, 0, 4000, 4096 + 50, 0, {}},
        {"shorter than a block", BTRFS, BTRFS, 0, 0, 4095, 0, {}},
        {"clone refused", XFS, XFS, 0, 0, 3 * 4096, EOPNOTSUPP, {}},
        {"two kinds of file system that share", BTRFS, XFS, 0, 0, 3 * 4096, 0, {}},
        {"output where nothing is shared", XFS, EXT4_SUPER_MAGIC, 0, 0, 3 * 4096, 0, {}},
    };
    for (const SharingCase &c : cases) {
        EXPECT_IN_CHILD(([&c] {
            input_system = c.input_system;
            output_system = c.output_system;
            refuse_clone = c.refuse_with;
            Stretch stretch;
            bool placed = c.output_at == 0 || stretch.move(50000, c.output_at);
            return placed && stretch.move(c.offset, c.length) && stretch.move(70000, 100) &&
                   clones == c.expected && copy_range_script.calls == 0;
        }()))
            << c.name;
    }
}

// Parts written together arrive whole and in order however short each
// write call comes back, and a disk that fills part-way is a failure that
// leaves what it took.
TEST(TransferLinux, PartsWrittenTogetherGoOnWhereAShortWriteStopped)
{
    struct GatherCase {
        const char *name;
        std::size_t step;
        int64_t budget;
        bool whole;
        int calls;
    };
    const GatherCase cases[] = {
        {"one call", SIZE_MAX, -1, true, 1},
        {"short within the first part", 1000, -1, true, 10},
        {"short at a part's end", 3000, -1, true, 4},
        {"short within the last part", 8500, -1, true, 2},
        {"the disk fills within a part", SIZE_MAX, 4000, false, 2},
        {"the disk fills at a part's end", 1500, 3000, false, 3},
    };
    const std::string bytes = random_bytes(9001, 44);
    for (const GatherCase &c : cases) {
        EXPECT_IN_CHILD(([&c, &bytes] {
            // The library's own file writes may gather too: the script starts after them.
            Stretch stretch;
            gather_script = GatherScript{c.step, c.budget, 0};
            const auto *at = reinterpret_cast<const unsigned char *>(bytes.data());
            const ByteStretch parts[] = {{at, 3000}, {at + 3000, 0}, {at + 3000, 6000}, {at + 9000, 1}};
            bool written = write_all_parts(stretch.out, parts, 4);
            int calls = gather_script.calls;
            gather_script = GatherScript{};
            std::string made = read_file(stretch.dir + "/out");
            std::size_t expected = c.whole ? bytes.size() : static_cast<std::size_t>(c.budget);
            return written == c.whole && made == bytes.substr(0, expected) && calls == c.calls;
        }()))
            << c.name;
    }
}
