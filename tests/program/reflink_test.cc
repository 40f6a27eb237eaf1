// On a file system that shares blocks between files, pieces whose size is a
// multiple of the block size take the input's blocks instead of copies; of
// other pieces, those that start on a block boundary share their whole
// blocks and the rest are copied.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <tuple>

#include "loop_disk.h"
#include "run_splynt.h"

struct ReflinkCase {
    const char *name;
    const char *size_option;
    std::size_t piece_size;
    // Per full piece: S shares nine tenths of its bytes or more, C is copied.
    const char *sharing;
};

void PrintTo(const ReflinkCase &c, std::ostream *out)
{
    *out << c.name;
}

class ReflinkPieces : public ::testing::TestWithParam<std::tuple<const char *, ReflinkCase>> {};

TEST_P(ReflinkPieces, PiecesHoldTheInputAndAlignedOnesShareItsBlocks)
{
    const auto &[kind, c] = GetParam();
    TempDir dir;
    LoopDisk disk(dir, kind, 320LL * 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skip_reason();
    std::size_t full_pieces = 3;
    std::string input = random_bytes(full_pieces * c.piece_size + 12345);
    {
        std::ofstream out(disk.path() + "/in", std::ios::binary);
        out.write(input.data(), static_cast<std::streamsize>(input.size()));
        ASSERT_TRUE(out.good());
    }
    RunResult result = run_program_in(disk.path(), SPLYNT_BINARY, {"in", "part", c.size_option});
    EXPECT_EQ(result.err, "");
    ASSERT_EQ(result.status, 0);
    for (std::size_t k = 1; k <= full_pieces + 1; ++k) {
        std::string name = disk.path() + "/" + piece_name("part", k);
        std::size_t from = (k - 1) * c.piece_size;
        EXPECT_EQ(read_file(name), input.substr(from, c.piece_size)) << name;
        // The portable build moves every byte through its buffer: it shares nothing.
        if (k > full_pieces || std::string(SPLYNT_PLATFORM) != "linux")
            continue;
        if (c.sharing[k - 1] == 'S')
            EXPECT_GE(shared_bytes(name), static_cast<int64_t>(c.piece_size * 9 / 10)) << name;
        else
            EXPECT_EQ(shared_bytes(name), 0) << name;
    }
    EXPECT_FALSE(dir.exists(std::string(kind) + "/" + piece_name("part", full_pieces + 2)));
}

// Of 1,440,000-byte pieces only the first starts on a block boundary.
INSTANTIATE_TEST_SUITE_P(
    Loop, ReflinkPieces,
    ::testing::Combine(::testing::Values("xfs", "btrfs"),
                       ::testing::Values(ReflinkCase{"Aligned4096K", "/S4096/X", 4096000, "SSS"},
                                         ReflinkCase{"Unaligned1440K", "/S1440/X", 1440000, "SCC"})),
    [](const auto &info) {
        return std::string(std::get<0>(info.param)) + std::get<1>(info.param).name;
    });

class ReflinkJoin : public ::testing::TestWithParam<const char *> {};

// A join of pieces whose sizes are multiples of the block size shares their
// blocks: the output takes next to no space of its own, also where /V
// checks each piece (its hash reads the piece beside the copy).
TEST_P(ReflinkJoin, AlignedPiecesJoinBySharingTheirBlocks)
{
    const char *kind = GetParam();
    TempDir dir;
    LoopDisk disk(dir, kind, 320LL * 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skip_reason();
    const std::size_t piece_size = 4096000;
    std::string input = random_bytes(3 * piece_size + 12345, 5);
    write_file(disk.path() + "/in", input);
    ASSERT_EQ(run_program_in(disk.path(), SPLYNT_BINARY, {"in", "part", "/S4096/V/X"}).status, 0);
    // The pieces then share their blocks with nothing but the join.
    std::remove((disk.path() + "/in").c_str());
    for (const char *options : {"/J/X", "/J/V/X"}) {
        SCOPED_TRACE(options);
        std::string name = std::string("out") + (options[3] == 'V' ? "-checked" : "");
        RunResult joined = run_program_in(disk.path(), SPLYNT_BINARY, {options, "part", name});
        EXPECT_EQ(joined.err, "");
        ASSERT_EQ(joined.status, 0);
        std::string out = disk.path() + "/" + name;
        EXPECT_TRUE(read_file(out) == input);
        if (std::string(SPLYNT_PLATFORM) == "linux") {
            EXPECT_GE(shared_bytes(out), static_cast<int64_t>(input.size() * 9 / 10));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Loop, ReflinkJoin, ::testing::Values("xfs", "btrfs"),
                         [](const auto &info) { return std::string(info.param); });
