// On a file system that shares blocks between files, pieces whose size is a
// multiple of the block size take the input's blocks instead of copies.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <ostream>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "run_splynt.h"

// The full path of a system program, also where it sits outside PATH
// (mkfs.xfs and losetup live in /usr/sbin); empty when it is missing.
static std::string find_program(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::string places = std::string(path ? path : "") + ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= places.size()) {
        std::size_t end = places.find(':', start);
        if (end == std::string::npos)
            end = places.size();
        std::string candidate = places.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

// A file system that shares blocks (XFS with reflink, or btrfs) on a sparse
// image file in `dir`, attached to a loop device and mounted on dir/TYPE for
// one test; undone by the destructor whatever the test did. Skips with
// skip_reason() when it cannot be made.
class LoopFileSystem {
public:
    LoopFileSystem(const TempDir &dir, const std::string &type, int64_t bytes);
    ~LoopFileSystem();
    LoopFileSystem(const LoopFileSystem &) = delete;
    LoopFileSystem &operator=(const LoopFileSystem &) = delete;

    bool mounted() const { return mounted_; }
    const std::string &skip_reason() const { return reason_; }
    const std::string &path() const { return path_; }

private:
    std::string prepare(const TempDir &dir, int64_t bytes);

    std::string type_;
    std::string losetup_;
    std::string device_;
    std::string path_;
    bool mounted_ = false;
    std::string reason_;
};

LoopFileSystem::LoopFileSystem(const TempDir &dir, const std::string &type, int64_t bytes)
    : type_(type), path_(dir.file(type))
{
    reason_ = prepare(dir, bytes);
    mounted_ = reason_.empty();
}

std::string LoopFileSystem::prepare(const TempDir &dir, int64_t bytes)
{
    if (geteuid() != 0)
        return "a loop-mounted " + type_ + " needs root";
    std::string mkfs = find_program("mkfs." + type_);
    losetup_ = find_program("losetup");
    if (mkfs.empty() || losetup_.empty())
        return "mkfs." + type_ + " or losetup (mount) is missing";
    std::string image = dir.file(type_ + ".img");
    int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool sized = fd >= 0 && ftruncate(fd, bytes) == 0;
    if (fd >= 0)
        close(fd);
    if (!sized)
        return std::string("cannot make the image file: ") + std::strerror(errno);
    std::vector<std::string> options = type_ == "xfs" ? std::vector<std::string>{"-q", "-f", "-m", "reflink=1"}
                                                      : std::vector<std::string>{"-q", "-f"};
    options.push_back(image);
    RunResult made = run_program_in(dir.path(), mkfs, options);
    if (made.status != 0)
        return "mkfs." + type_ + " failed: " + made.err;
    RunResult attached = run_program_in(dir.path(), losetup_, {"--find", "--show", image});
    if (attached.status != 0)
        return "losetup failed: " + attached.err;
    device_ = attached.out.substr(0, attached.out.find('\n'));
    if (mkdir(path_.c_str(), 0755) != 0)
        return "cannot make the mount point";
    if (mount(device_.c_str(), path_.c_str(), type_.c_str(), 0, nullptr) != 0)
        return "cannot mount the " + type_ + ": " + std::strerror(errno);
    return "";
}

LoopFileSystem::~LoopFileSystem()
{
    if (mounted_ && umount2(path_.c_str(), 0) != 0)
        umount2(path_.c_str(), MNT_DETACH);
    if (!device_.empty())
        run_program_in("/", losetup_, {"-d", device_});
}

// Bytes of the file's extents that it shares with another file.
static int64_t shared_bytes(const std::string &name)
{
    int fd = open(name.c_str(), O_RDONLY);
    if (fd < 0)
        return -1;
    constexpr unsigned EXTENTS = 512;
    std::vector<unsigned char> space(sizeof(fiemap) + EXTENTS * sizeof(fiemap_extent));
    auto *map = reinterpret_cast<fiemap *>(space.data());
    int64_t shared = 0;
    uint64_t start = 0;
    bool last = false;
    while (!last) {
        std::memset(space.data(), 0, space.size());
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_flags = FIEMAP_FLAG_SYNC;
        map->fm_extent_count = EXTENTS;
        if (ioctl(fd, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0)
            break;
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent &extent = map->fm_extents[i];
            if (extent.fe_flags & FIEMAP_EXTENT_SHARED)
                shared += static_cast<int64_t>(extent.fe_length);
            last = last || (extent.fe_flags & FIEMAP_EXTENT_LAST);
            start = extent.fe_logical + extent.fe_length;
        }
    }
    close(fd);
    return shared;
}

struct ReflinkCase {
    const char *name;
    const char *size_option;
    std::size_t piece_size;
    bool shares; // each full piece shares nine tenths of its bytes or more
};

void PrintTo(const ReflinkCase &c, std::ostream *out)
{
    *out << c.name;
}

class ReflinkPieces : public ::testing::TestWithParam<ReflinkCase> {};

TEST_P(ReflinkPieces, PiecesHoldTheInputAndAlignedOnesShareItsBlocks)
{
    const ReflinkCase &c = GetParam();
    TempDir dir;
    LoopFileSystem xfs(dir, "xfs", 320LL * 1024 * 1024);
    if (!xfs.mounted())
        GTEST_SKIP() << xfs.skip_reason();
    std::size_t full_pieces = 3;
    std::string input = random_bytes(full_pieces * c.piece_size + 12345);
    {
        std::ofstream out(xfs.path() + "/in", std::ios::binary);
        out.write(input.data(), static_cast<std::streamsize>(input.size()));
        ASSERT_TRUE(out.good());
    }
    RunResult result = run_program_in(xfs.path(), SPLYNT_BINARY, {"in", "part", c.size_option});
    EXPECT_EQ(result.err, "");
    ASSERT_EQ(result.status, 0);
    for (std::size_t k = 1; k <= full_pieces + 1; ++k) {
        std::string name = xfs.path() + "/" + piece_name("part", k);
        std::size_t from = (k - 1) * c.piece_size;
        EXPECT_EQ(read_file(name), input.substr(from, c.piece_size)) << name;
        // The portable build moves every byte through its buffer: it shares nothing.
        if (c.shares && k <= full_pieces && std::string(SPLYNT_PLATFORM) == "linux") {
            EXPECT_GE(shared_bytes(name), static_cast<int64_t>(c.piece_size * 9 / 10)) << name;
        }
    }
    EXPECT_FALSE(dir.exists("xfs/" + piece_name("part", full_pieces + 2)));
}

INSTANTIATE_TEST_SUITE_P(
    OnXfs, ReflinkPieces,
    ::testing::Values(ReflinkCase{"Aligned4096K", "/S4096/X", 4096000, true},
                      ReflinkCase{"Unaligned1440K", "/S1440/X", 1440000, false}),
    [](const ::testing::TestParamInfo<ReflinkCase> &info) { return std::string(info.param.name); });

static void write_big_file(const std::string &name, const std::string &bytes)
{
    std::ofstream out(name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << name;
}

// A join of pieces whose sizes are multiples of the block size shares their
// blocks: the output takes next to no space of its own.
TEST(ReflinkJoin, AlignedPiecesJoinBySharingTheirBlocks)
{
    for (std::string type : {"xfs", "btrfs"}) {
        TempDir dir;
        LoopFileSystem fs(dir, type, 320LL * 1024 * 1024);
        if (!fs.mounted()) {
            std::cout << "[  SKIPPED ] " << type << ": " << fs.skip_reason() << "\n";
            continue;
        }
        const std::size_t piece_size = 4096000;
        std::string input = random_bytes(3 * piece_size + 12345, 5);
        write_big_file(fs.path() + "/in", input);
        ASSERT_EQ(run_program_in(fs.path(), SPLYNT_BINARY, {"in", "part", "/S4096/X"}).status, 0) << type;
        std::remove((fs.path() + "/in").c_str());
        RunResult joined = run_program_in(fs.path(), SPLYNT_BINARY, {"/J/X", "part", "out"});
        EXPECT_EQ(joined.err, "") << type;
        ASSERT_EQ(joined.status, 0) << type;
        std::string out = fs.path() + "/out";
        EXPECT_TRUE(read_file(out) == input) << type;
        if (std::string(SPLYNT_PLATFORM) == "linux") {
            EXPECT_GE(shared_bytes(out), static_cast<int64_t>(input.size() * 9 / 10)) << type;
        }
    }
}
