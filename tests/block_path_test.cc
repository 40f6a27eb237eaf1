// The kernel transfers must not change a run. On real files, within one
// file system and between two, and from a pipe, the pieces of the built
// splynt must be the model's at the block and window boundaries in every
// main mode; and when a disk fills up, splynt and splynt_blocks (the same
// program moving every byte through its buffer) must stop alike. The model's whole tables run in
// memory (tests/in_memory/split_model_test.cc).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "loop_disk.h"
#include "run_splynt.h"
#include "small_disk.h"
#include "split_check.h"

namespace {

// Sizes on both sides of the window and of one or more blocks.
const std::vector<int64_t> SIZES = {997,   4999,      5001,         BLOCK - 1,
                                    BLOCK, BLOCK + 1, 2 * BLOCK + 4999, 1000000};
const std::vector<std::string> LETTER_CHOICES = {"", "/L", "/P", "/E", "/D", "/L/P/E/D"};

// Text with page ends, a late end-of-file mark and a trailing run, so that
// each letter finds what it looks for after whole blocks have gone by.
std::string mixed_input()
{
    std::string text = paged_text(3 * BLOCK + 1234, 40, 31);
    text[2 * BLOCK + 100] = 26;
    return text + std::string(700, 'q');
}

// Splits `in_path` into `dir`/part with every size and letter choice: each
// run's pieces must be the model's. For "-", the input comes down a pipe in
// small uneven writes.
void expect_model_runs(const TempDir &dir, const std::string &in_path, const std::string &input,
                       const std::string &name, const std::vector<int64_t> &sizes = SIZES)
{
    for (int64_t size : sizes) {
        for (const std::string &letters : LETTER_CHOICES) {
            std::string option = size_option(size) + letters + "/X";
            ChildLimits limits;
            limits.input_through_pipe = in_path == "-";
            limits.feed.seed = static_cast<unsigned>(size);
            limits.timeout_seconds = 60;
            RunResult result = run_splynt_limited(dir, {in_path, "part", option},
                                                  limits.input_through_pipe ? input : "", limits);
            std::map<std::string, std::string> files = dir.files();
            expect_pieces(result, pieces_named(files), model_of(input, size, letters),
                          name + " " + option, model_notes(input, size, letters, false, in_path == "-"));
            for (const auto &[file, bytes] : files)
                if (file.rfind("part.", 0) == 0)
                    unlink(dir.file(file).c_str());
        }
    }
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

TEST(BlockPath, PiecesOnOneFileSystemAreTheModels)
{
    TempDir dir;
    std::string input = mixed_input();
    dir.write("in", input);
    expect_model_runs(dir, "in", input, "one file system");
    EXPECT_TRUE(dir.read("in") == input);
}

// The input on one file system and the pieces on another: the kernel
// transfer there is another call than within one file system.
TEST(BlockPath, PiecesOnAnotherFileSystemAreTheModels)
{
    TempDir shared;
    SmallDisk disk(shared.file("disk"), 4 * 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skip_reason();
    std::string input = mixed_input();
    shared.write("disk/in", input);
    TempDir dir;
    expect_model_runs(dir, shared.file("disk/in"), input, "other file system");
    EXPECT_TRUE(shared.read("disk/in") == input);
}

// Where the file system shares blocks, a piece takes the input's whole
// blocks where its offsets line up and copies the rest: pieces of whole
// blocks, of sizes around the buffer's, and of the main sizes must all be
// the model's.
TEST(BlockPath, PiecesOnFileSystemsThatShareBlocksAreTheModels)
{
    std::vector<int64_t> sizes = {4096, 2 * 4096, 8 * 4096, 16 * 4096};
    sizes.insert(sizes.end(), SIZES.begin(), SIZES.end());
    for (const char *kind : {"xfs", "btrfs"}) {
        TempDir outer;
        LoopDisk disk(outer, kind, 320LL * 1024 * 1024);
        if (!disk.mounted())
            GTEST_SKIP() << disk.skip_reason();
        // The pieces and the input both on the disk.
        std::string saved = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        setenv("TMPDIR", disk.path().c_str(), 1);
        TempDir dir;
        saved.empty() ? unsetenv("TMPDIR") : setenv("TMPDIR", saved.c_str(), 1);
        std::string input = mixed_input();
        dir.write("in", input);
        expect_model_runs(dir, dir.file("in"), input, kind, sizes);
        EXPECT_TRUE(dir.read("in") == input);
    }
}

// The pipe's pages go to the pieces by splice where no rule looks at a byte,
// and through the buffer where one does: the block rules decide every cut.
TEST(BlockPath, PiecesFromAPipeAreTheModels)
{
    TempDir dir;
    expect_model_runs(dir, "-", mixed_input(), "pipe");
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
        {"input from a pipe", false, 512 * 1024, 400000, ""},
        {"input from a pipe, line cuts", false, 512 * 1024, 400000, "/L"},
    };
    for (const Case &c : cases) {
        RunResult results[2];
        std::map<std::string, std::string> files[2];
        for (int which = 0; which < 2; ++which) {
            TempDir dir;
            SmallDisk disk(dir.file("B"), c.disk_size);
            if (!disk.mounted())
                GTEST_SKIP() << disk.skip_reason();
            bool piped = std::string(c.name).find("pipe") != std::string::npos;
            std::string in_name = piped ? "-" : c.input_on_disk ? "B/in" : "in";
            if (!piped)
                dir.write(in_name, input);
            std::vector<std::string> arguments = {in_name, "B/part",
                                                  size_option(c.size) + c.letters + "/X"};
            ChildLimits limits;
            limits.input_through_pipe = piped;
            limits.timeout_seconds = 60;
            results[which] = which == 0 ? run_splynt_limited(dir, arguments, piped ? input : "", limits)
                                        : run_program_limited(dir.path(), SPLYNT_BLOCKS_BINARY, arguments,
                                                            piped ? input : "", limits);
            files[which] = files_on_disk(dir);
        }
        EXPECT_TRUE(results[0].err.starts_with(WRITE_ERROR + "splynt: B/part.") &&
                    results[0].err.ends_with(": No space left on device\n"))
            << c.name << ": " << results[0].err;
        EXPECT_EQ(results[0].status, 1) << c.name;
        EXPECT_TRUE(files[0].count("part.002")) << c.name;
        expect_same(results[0], results[1], files[0], files[1], c.name);
    }
}
