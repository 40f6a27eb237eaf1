// The FAT bound of fit-to-disk, from the Linux routine itself: the kernel's
// answers about the file system are stood in for, so the test needs no FAT
// disk. Descriptors in `on_fat` are on FAT; every disk has `free_bytes` free.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/disk.h"

namespace {

std::set<int> on_fat;
long other_type = 0xEF53; // ext4
uint64_t free_bytes = 0;

template <typename Answer> int answer_statfs(int fd, Answer *answer)
{
    std::memset(answer, 0, sizeof *answer);
    answer->f_type = on_fat.count(fd) ? 0x4d44 : other_type;
    answer->f_bsize = 4096;
    return 0;
}

template <typename Answer> int answer_statvfs(Answer *answer)
{
    std::memset(answer, 0, sizeof *answer);
    answer->f_frsize = 512;
    answer->f_bavail = free_bytes / 512;
    return 0;
}

} // namespace

// With large-file names these are the calls the program makes, whatever
// symbol the headers give them.
extern "C" int fstatfs(int fd, struct statfs *answer)
{
    return answer_statfs(fd, answer);
}
extern "C" int fstatvfs(int, struct statvfs *answer)
{
    return answer_statvfs(answer);
}

TEST(LargestFile, FatHoldsFilesOfFourGibibytesLessOneByte)
{
    int fat = open("/dev/null", O_RDONLY);
    int other = open("/dev/null", O_RDONLY);
    ASSERT_GE(fat, 0);
    ASSERT_GE(other, 0);
    on_fat = {fat};
    struct SpaceCase {
        const char *name;
        int fd;
        long type;
        uint64_t free;
        int64_t expected;
    };
    const int64_t bound = 4294967295;
    const SpaceCase cases[] = {
        {"FAT with 5 GiB free", fat, 0, 5ULL << 30, bound},
        {"FAT with exactly 4 GiB free", fat, 0, 4ULL << 30, bound},
        {"FAT with less free than the bound", fat, 0, 1ULL << 30, 1LL << 30},
        {"ext4 with 5 GiB free", other, 0xEF53, 5ULL << 30, 5LL << 30},
        {"tmpfs with 5 GiB free", other, 0x01021994, 5ULL << 30, 5LL << 30},
        {"exFAT with 5 GiB free", other, 0x2011BAB0, 5ULL << 30, 5LL << 30},
    };
    for (const SpaceCase &c : cases) {
        other_type = c.type;
        free_bytes = c.free;
        EXPECT_EQ(largest_file_size(c.fd), c.fd == fat ? bound : INT64_MAX) << c.name;
        EXPECT_EQ(disk_free_space(c.fd), c.expected) << c.name;
    }
    close(fat);
    close(other);
}
