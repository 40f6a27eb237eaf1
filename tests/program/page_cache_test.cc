// What a split leaves of its input in the page cache: an input read from the
// disk is not kept there after its pieces are written, one that was cached
// stays cached.
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "loop_disk.h"
#include "run_splynt.h"
#include "split_check.h"

namespace {

// Pages of the file in the page cache, by mincore on a mapping of it.
int64_t cached_bytes(const std::string &name)
{
    int fd = open(name.c_str(), O_RDONLY);
    if (fd < 0)
        return -1;
    off_t size = lseek(fd, 0, SEEK_END);
    void *map = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (map == MAP_FAILED)
        return -1;
    long page = sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> resident(static_cast<std::size_t>((size + page - 1) / page));
    int64_t cached = -1;
    if (mincore(map, static_cast<std::size_t>(size), resident.data()) == 0) {
        cached = 0;
        for (unsigned char in_cache : resident)
            cached += (in_cache & 1) ? page : 0;
    }
    munmap(map, static_cast<std::size_t>(size));
    return cached;
}

// Writes the file out and asks the kernel to forget its cached pages.
void drop_from_cache(const std::string &name)
{
    int fd = open(name.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

} // namespace

TEST(PageCache, AnInputReadFromDiskIsNotKeptButACachedOneStays)
{
    if (std::string(SPLYNT_PLATFORM) != "linux")
        GTEST_SKIP() << "the portable build leaves the cache to the system";
    TempDir dir;
    LoopDisk disk(dir, "xfs", 320LL * 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skip_reason();
    const int64_t size = 24 * 1024 * 1024 + 12345;
    std::string input = random_bytes(static_cast<std::size_t>(size));
    std::string in = disk.path() + "/in";
    {
        std::ofstream out(in, std::ios::binary);
        out.write(input.data(), static_cast<std::streamsize>(input.size()));
        ASSERT_TRUE(out.good());
    }
    drop_from_cache(in);
    if (cached_bytes(in) != 0)
        GTEST_SKIP() << "the kernel kept the input cached after it was asked to drop it";
    RunResult cold = run_program_in(disk.path(), SPLYNT_BINARY, {"in", "part", "/S1440/X"});
    ASSERT_EQ(cold.status, 0) << cold.err;
    // The kernel drops whole folios only: a few MiB at the end may stay.
    // Asked before the pieces are read, since that reads the input too.
    EXPECT_LE(cached_bytes(in), size / 4);
    std::vector<std::string> pieces = pieces_named(files_in(disk.path()));
    EXPECT_EQ(pieces.size(), static_cast<std::size_t>(size / 1440000 + 1));
    EXPECT_EQ(joined(pieces), input);

    for (std::size_t k = 1; k <= pieces.size(); ++k)
        unlink((disk.path() + "/" + piece_name("part", k)).c_str());
    EXPECT_EQ(read_file(in), input);
    // Under memory pressure the kernel may already have let the oldest pages
    // go; the start, which decides, is read again last.
    {
        std::ifstream start(in, std::ios::binary);
        std::string head(65536, '\0');
        start.read(head.data(), static_cast<std::streamsize>(head.size()));
        EXPECT_EQ(head, input.substr(0, 65536));
    }
    int64_t cached = cached_bytes(in);
    if (cached < size * 3 / 4)
        GTEST_SKIP() << "the kernel kept only " << cached << " bytes of the input cached";
    // Other tests' memory can still take the start between that look and
    // splynt's own: a cached input that is dropped is tried again, twice.
    int64_t kept = 0;
    for (int attempt = 0; attempt < 3 && kept < size / 2; ++attempt) {
        if (attempt > 0) {
            EXPECT_EQ(read_file(in), input);
        }
        RunResult warm = run_program_in(disk.path(), SPLYNT_BINARY, {"in", "part", "/S1440/X"});
        ASSERT_EQ(warm.status, 0) << warm.err;
        kept = cached_bytes(in);
    }
    EXPECT_GE(kept, size / 2);
    EXPECT_EQ(joined(pieces_named(files_in(disk.path()))), input);
}
