// Inputs and pieces past 2 GiB and 4 GiB: every size must come out of
// 64-bit arithmetic, with no piece cut short or run on at 2^31 or 2^32.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "reference_split.h"
#include "run_splynt.h"

constexpr int64_t GIB = 1LL << 30;
// Longer than 2^32 by about 600 MB, and by an odd amount.
constexpr int64_t INPUT_LENGTH = 4900000123LL;
// One input at a time plus the pieces of one split, with room to spare.
constexpr int64_t SPACE_NEEDED = 12LL * 1000 * 1000 * 1000;
constexpr std::size_t CHUNK = 8u << 20;

// A recognisable byte for every offset, never 0 so it stands out of the holes.
static unsigned char marker_at(int64_t offset)
{
    return static_cast<unsigned char>(1 + offset % 251);
}

static int64_t free_space(const std::string &path)
{
    struct statvfs vfs;
    if (statvfs(path.c_str(), &vfs) != 0)
        return 0;
    return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

// A sparse input of INPUT_LENGTH bytes: zeros, except a marker at each of
// `offsets` and on both sides of it.
static void make_sparse_input(const std::string &path, const std::vector<int64_t> &offsets,
                              std::map<int64_t, unsigned char> &markers)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, INPUT_LENGTH), 0);
    for (int64_t centre : offsets)
        for (int64_t offset = centre - 1; offset <= centre + 1; ++offset)
            if (offset >= 0 && offset < INPUT_LENGTH)
                markers[offset] = marker_at(offset);
    for (const auto &[offset, byte] : markers)
        ASSERT_EQ(pwrite(fd, &byte, 1, offset), 1);
    ASSERT_EQ(close(fd), 0);
}

// Compares the whole of `piece` with the input's bytes from `start` on:
// zeros but for the markers, so only the piece itself has to be read.
static bool matches_input_range(const std::string &piece, int64_t start, int64_t length,
                                const std::map<int64_t, unsigned char> &markers)
{
    int fd = open(piece.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    // Kept from piece to piece: fresh pages for each of 900 pieces cost more than the reads.
    static std::vector<char> expected(CHUNK), actual(CHUNK);
    bool same = true;
    for (int64_t done = 0; same && done < length;) {
        std::size_t step = static_cast<std::size_t>(std::min<int64_t>(CHUNK, length - done));
        int64_t from = start + done;
        // memset, not std::fill: a byte loop in an unoptimised build took most of the test's time.
        std::memset(expected.data(), 0, step);
        auto last = markers.lower_bound(from + static_cast<int64_t>(step));
        for (auto m = markers.lower_bound(from); m != last; ++m)
            expected[static_cast<std::size_t>(m->first - from)] = static_cast<char>(m->second);
        same = pread(fd, actual.data(), step, done) == static_cast<ssize_t>(step) &&
               std::memcmp(expected.data(), actual.data(), step) == 0;
        done += static_cast<int64_t>(step);
    }
    close(fd);
    return same;
}

// Splits the input with `option`, whose pieces must each hold `piece_size`
// bytes (the last the rest), then removes them.
static void expect_split(const TempDir &dir, const std::string &option, int64_t piece_size,
                         const std::map<int64_t, unsigned char> &markers)
{
    SCOPED_TRACE(option);
    std::size_t count = static_cast<std::size_t>((INPUT_LENGTH + piece_size - 1) / piece_size);
    RunResult result = run_splynt(dir, {"in", "p", option + "/X"});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, BANNER + writing_lines("p", count));
    EXPECT_FALSE(dir.exists(piece_name("p", count + 1)));

    for (const auto &[offset, byte] : markers) {
        std::size_t k = static_cast<std::size_t>(offset / piece_size) + 1;
        int fd = open(dir.file(piece_name("p", k)).c_str(), O_RDONLY);
        unsigned char got = 0;
        EXPECT_EQ(pread(fd, &got, 1, offset % piece_size), 1) << "offset " << offset;
        EXPECT_EQ(got, byte) << "offset " << offset;
        close(fd);
    }

    for (std::size_t k = 1; k <= count; ++k) {
        int64_t start = static_cast<int64_t>(k - 1) * piece_size;
        int64_t length = std::min(piece_size, INPUT_LENGTH - start);
        std::string piece = dir.file(piece_name("p", k));
        struct stat st;
        ASSERT_EQ(stat(piece.c_str(), &st), 0) << piece;
        EXPECT_EQ(st.st_size, length) << piece;
        EXPECT_TRUE(matches_input_range(piece, start, length, markers)) << piece;
        unlink(piece.c_str());
    }
}

TEST(LargeFiles, SparseInputPastFourGibSplitsIntoBigAndManySmallPieces)
{
    TempDir dir;
    if (free_space(dir.path()) < SPACE_NEEDED)
        GTEST_SKIP() << "needs about 12 GB free beside " << dir.path();
    constexpr int64_t BIG_PIECE = 2500000000LL;  // /S2500000: above 2^31
    constexpr int64_t SMALL_PIECE = 5444445LL;   // /N900: the length / 900, rounded up
    std::vector<int64_t> offsets = {0, 2 * GIB, 4 * GIB, INPUT_LENGTH - 1, BIG_PIECE};
    // Boundaries of the small pieces, at the start, around 2^31 and 2^32 and at the end.
    for (int64_t k : {1, 394, 395, 788, 789, 899})
        offsets.push_back(k * SMALL_PIECE);
    std::map<int64_t, unsigned char> markers;
    make_sparse_input(dir.file("in"), offsets, markers);
    if (HasFatalFailure())
        return;

    expect_split(dir, "/S2500000", BIG_PIECE, markers);
    expect_split(dir, "/N900", SMALL_PIECE, markers);
}

// Why a FAT image cannot be mounted here, or "" once it is mounted on
// `mount_point`.
static std::string mount_fat_image(const TempDir &dir, const std::string &mount_point, int64_t bytes)
{
    if (geteuid() != 0)
        return "mounting a FAT image needs root";
    std::string image = dir.file("fat.img");
    int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool sized = fd >= 0 && ftruncate(fd, bytes) == 0;
    if (fd >= 0)
        close(fd);
    if (!sized)
        return "cannot make the image file";
    RunResult made = run_program_in(dir.path(), "mkfs.vfat", {"-F", "32", image});
    if (made.status != 0)
        return "mkfs.vfat (dosfstools) failed: " + made.err;
    mkdir(mount_point.c_str(), 0755);
    RunResult mounted = run_program_in(dir.path(), "mount", {"-t", "vfat", "-o", "loop", image, mount_point});
    if (mounted.status != 0)
        return "the kernel cannot mount the FAT image (a kernel with vfat, or modprobe vfat, is "
               "needed): " + mounted.err;
    return "";
}

// Fit-to-disk onto a real FAT disk with more room than FAT's largest file:
// the first piece stops at 4 GiB less a byte, the rest goes on after the
// pause, and every byte is where it belongs.
TEST(LargeFiles, FitToDiskOnFatStopsEachPieceAtFourGibLessOneByte)
{
    TempDir dir;
    if (free_space(dir.path()) < SPACE_NEEDED)
        GTEST_SKIP() << "needs about 12 GB free beside " << dir.path();
    std::string disk = dir.file("fat");
    std::string reason = mount_fat_image(dir, disk, 6 * GIB);
    if (!reason.empty())
        GTEST_SKIP() << reason;
    // Unmounted however the test ends, before its directory is removed.
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk};
    constexpr int64_t FAT_LARGEST = 4294967295LL;
    std::map<int64_t, unsigned char> markers;
    make_sparse_input(dir.file("in"), {0, FAT_LARGEST - 1, FAT_LARGEST, INPUT_LENGTH - 1}, markers);
    RunResult result = run_splynt(dir, {"in", "fat/p", "/F/X"}, "  ");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    struct stat st;
    EXPECT_EQ(stat((disk + "/p.001").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, FAT_LARGEST);
    EXPECT_TRUE(matches_input_range(disk + "/p.001", 0, FAT_LARGEST, markers));
    EXPECT_TRUE(matches_input_range(disk + "/p.002", FAT_LARGEST, INPUT_LENGTH - FAT_LARGEST, markers));
    EXPECT_FALSE(dir.exists("fat/p.003"));
}
