// The kernel transfers must not change a run: splynt and splynt_blocks (the
// same program moving every byte through its buffer) get the same inputs and
// must give the same standard output, standard error, status and files.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "run_splynt.h"
#include "small_disk.h"

namespace {

constexpr int64_t BLOCK = 31744;

// Sizes on both sides of the window and of one or more blocks.
const std::vector<int64_t> SIZES = {997,       4999,      5000,      5001,      BLOCK - 1,
                                    BLOCK,     BLOCK + 1, 2 * BLOCK + 4999, 3 * BLOCK,
                                    1000000};

// Every combination of the letters L, P, E and D, the empty one too.
std::vector<std::string> letter_sets()
{
    const char letters[] = {'L', 'P', 'E', 'D'};
    std::vector<std::string> sets;
    for (int mask = 0; mask < 16; ++mask) {
        std::string set;
        for (int bit = 0; bit < 4; ++bit)
            if (mask & (1 << bit))
                set += std::string("/") + letters[bit];
        sets.push_back(set);
    }
    return sets;
}

// The first file, by name, whose bytes differ between two runs.
std::string first_difference(const std::map<std::string, std::string> &fast,
                             const std::map<std::string, std::string> &blocks)
{
    for (const auto &[name, bytes] : fast) {
        auto other = blocks.find(name);
        if (other == blocks.end())
            return name + " made only by splynt";
        if (other->second == bytes)
            continue;
        std::size_t at = 0;
        while (at < bytes.size() && at < other->second.size() && bytes[at] == other->second[at])
            ++at;
        return name + " differs from byte " + std::to_string(at) + " (" +
               std::to_string(bytes.size()) + " bytes against " +
               std::to_string(other->second.size()) + ")";
    }
    for (const auto &[name, bytes] : blocks)
        if (!fast.count(name))
            return name + " made only by splynt_blocks";
    return "";
}

void expect_same(const RunResult &fast, const RunResult &blocks,
                 const std::map<std::string, std::string> &fast_files,
                 const std::map<std::string, std::string> &block_files, const std::string &label)
{
    EXPECT_EQ(fast.out, blocks.out) << label;
    EXPECT_EQ(fast.err, blocks.err) << label;
    EXPECT_EQ(fast.status, blocks.status) << label;
    EXPECT_EQ(first_difference(fast_files, block_files), "") << label;
}

// Runs both programs on `input` with every size and letter combination.
void expect_same_runs(const std::string &name, const std::string &input)
{
    for (int64_t size : SIZES) {
        for (const std::string &letters : letter_sets()) {
            std::vector<std::string> arguments = {"in", "part", size_option(size) + letters + "/X"};
            std::string label = name + " " + arguments[2];
            TempDir fast_dir, block_dir;
            fast_dir.write("in", input);
            block_dir.write("in", input);
            RunResult fast = run_splynt(fast_dir, arguments);
            RunResult blocks = run_program_in(block_dir.path(), SPLYNT_BLOCKS_BINARY, arguments);
            EXPECT_EQ(fast.status, 0) << label << ": " << fast.err;
            expect_same(fast, blocks, fast_dir.files(), block_dir.files(), label);
        }
    }
}

// The files on a disk mounted at `dir`/B, by name.
std::map<std::string, std::string> files_on_disk(const TempDir &dir)
{
    std::map<std::string, std::string> found;
    for (const char *name : {"part.001", "part.002", "part.003", "part.004", "in"})
        if (dir.exists(std::string("B/") + name))
            found[name] = dir.read(std::string("B/") + name);
    return found;
}

} // namespace

TEST(BlockPath, LineTextGivesTheSameRuns)
{
    expect_same_runs("text", text_lines(3 * BLOCK + 1234, 31));
    expect_same_runs("text of whole blocks", text_lines(3 * BLOCK, 32));
}

TEST(BlockPath, CarriageReturnAndPagedTextGiveTheSameRuns)
{
    expect_same_runs("cr text", replace_all(text_lines(2 * BLOCK + 777, 33), '\n', '\r'));
    expect_same_runs("paged text", paged_text(3 * BLOCK + 55, 40, 34));
}

TEST(BlockPath, LinesBeyondTheWindowGiveTheSameRuns)
{
    expect_same_runs("sparse lines", sparse_lines(3 * BLOCK + 4321, 6007, 35));
}

TEST(BlockPath, BinaryWithMarksGivesTheSameRuns)
{
    std::string marked = plain_bytes(3 * BLOCK + 500, 36);
    marked[2 * BLOCK + 100] = 26;
    expect_same_runs("binary with a late mark", marked + std::string(700, 'q'));
    expect_same_runs("binary", random_bytes(2 * BLOCK + 999, 37));
}

TEST(BlockPath, TrailingRunsAndEmptyInputGiveTheSameRuns)
{
    expect_same_runs("short input ending in a run", text_lines(20000, 38) + std::string(200, '\0'));
    expect_same_runs("whole blocks ending in a run", plain_bytes(2 * BLOCK - 300, 39) +
                                                         std::string(300, '\0'));
    expect_same_runs("empty", "");
}

// The input on one file system and the pieces on another: the kernel
// transfer there is another call than within one file system.
TEST(BlockPath, InputOnAnotherFileSystemGivesTheSameRuns)
{
    TempDir shared;
    SmallDisk disk(shared.file("disk"), 4 * 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skip_reason();
    const std::string inputs[] = {text_lines(3 * BLOCK + 1234, 40), random_bytes(2 * BLOCK + 9, 41)};
    for (const std::string &input : inputs) {
        shared.write("disk/in", input);
        for (int64_t size : SIZES) {
            for (const char *letters : {"", "/L", "/P/E", "/D"}) {
                std::vector<std::string> arguments = {shared.file("disk/in"), "part",
                                                      size_option(size) + letters + "/X"};
                std::string label = "other file system " + arguments[2];
                TempDir fast_dir, block_dir;
                RunResult fast = run_splynt(fast_dir, arguments);
                RunResult blocks = run_program_in(block_dir.path(), SPLYNT_BLOCKS_BINARY, arguments);
                EXPECT_EQ(fast.status, 0) << label << ": " << fast.err;
                expect_same(fast, blocks, fast_dir.files(), block_dir.files(), label);
            }
        }
    }
}

// A disk that fills up in the middle of a piece: both stop with the same
// error, and the piece holds the same bytes, whether the input is on that
// disk or elsewhere.
TEST(BlockPath, FullDiskEndsBothRunsAlike)
{
    std::string input = text_lines(20 * BLOCK, 42);
    // In each case the first piece fits and the second cannot.
    struct Case {
        const char *name;
        bool input_on_disk;
        int64_t disk_size;
        int64_t size;
        std::string letters;
    };
    const Case cases[] = {
        {"input elsewhere", false, 512 * 1024, 400000, ""},
        {"input elsewhere, line cuts", false, 512 * 1024, 400000, "/L"},
        {"input on the full disk", true, 1024 * 1024, 300000, ""},
        {"input on the full disk, line cuts", true, 1024 * 1024, 300000, "/L"},
    };
    for (const Case &c : cases) {
        RunResult results[2];
        std::map<std::string, std::string> files[2];
        for (int which = 0; which < 2; ++which) {
            TempDir dir;
            SmallDisk disk(dir.file("B"), c.disk_size);
            if (!disk.mounted())
                GTEST_SKIP() << disk.skip_reason();
            std::string in_name = c.input_on_disk ? "B/in" : "in";
            dir.write(in_name, input);
            std::vector<std::string> arguments = {in_name, "B/part",
                                                  size_option(c.size) + c.letters + "/X"};
            results[which] = which == 0 ? run_splynt(dir, arguments)
                                        : run_program_in(dir.path(), SPLYNT_BLOCKS_BINARY, arguments);
            files[which] = files_on_disk(dir);
        }
        EXPECT_EQ(results[0].err, WRITE_ERROR) << c.name;
        EXPECT_EQ(results[0].status, 1) << c.name;
        EXPECT_TRUE(files[0].count("part.002")) << c.name;
        expect_same(results[0], results[1], files[0], files[1], c.name);
    }
}
