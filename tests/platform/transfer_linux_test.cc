// The Linux transfer's fallbacks, with the kernel's two copy calls replaced
// by scripted ones in this test program: each route is refused, stops short
// or fails in turn, and the bytes must still arrive whole, through the next
// route or the buffer. Each case runs in a child process of its own, since
// a refused route is remembered for the rest of the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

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

// Files for one case: an input of random bytes and an empty output.
struct Stretch {
    std::string dir = make_temp_dir();
    std::string input = random_bytes(100000, 5);
    int in = -1, out = -1;
    Stretch()
    {
        write_file(dir + "/in", input);
        in = open((dir + "/in").c_str(), O_RDONLY);
        out = open((dir + "/out").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    }
    ~Stretch()
    {
        close(in);
        close(out);
        remove_tree(dir);
    }
    // Moves `length` bytes from `offset`; true when they came out right.
    bool move(int64_t offset, int64_t length, TransferResult expected = TransferResult::DONE)
    {
        unsigned char buffer[31744];
        TransferCursor cursor{in, offset, length, out};
        if (copy_input_range(cursor, buffer, sizeof buffer) != expected)
            return false;
        return read_file(dir + "/out").substr(static_cast<size_t>(offset)) ==
               input.substr(static_cast<size_t>(offset), static_cast<size_t>(length));
    }
};

// Runs `check` in a child with fresh routes; the child's exit code says
// whether it held.
#define EXPECT_IN_CHILD(check) EXPECT_EXIT(std::exit((check) ? 0 : 1), ::testing::ExitedWithCode(0), "")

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

TEST(TransferLinux, InputThatEndsEarlyIsToldByTheBuffer)
{
    EXPECT_IN_CHILD(([] {
        Stretch stretch;
        unsigned char buffer[31744];
        TransferCursor cursor{stretch.in, 90000, 20000, stretch.out};
        return copy_input_range(cursor, buffer, sizeof buffer) == TransferResult::INPUT_ENDED &&
               cursor.offset == 100000;
    }()));
}
