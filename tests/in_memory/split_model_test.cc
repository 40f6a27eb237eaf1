// The split engine run inside the test on files in memory, through the
// program's whole flow: tables of inputs, sizes and letters, every piece
// held against the model of the split loop. Runs of the built program on
// real files hold the kernel transfers to the same rules
// (tests/block_path_test.cc).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "program_texts.h"
#include "run_in_memory.h"
#include "split_check.h"
#include "test_data.h"

namespace {

struct Input {
    std::string name;
    std::string bytes;
};

// Splits `input` with `in part SIZE LETTERS/X`: the run must complete with
// the model's pieces, announced once each, leave the input as it was and
// no file open, and where no byte is dropped the pieces join to the input.
void expect_model_run(const Input &input, int64_t size, const std::string &letters)
{
    std::string label = input.name + " " + size_option(size) + letters;
    reset_memory_disk();
    put_file("in", input.bytes);
    RunResult result = run_in_memory({"in", "part", size_option(size) + letters + "/X"});
    std::map<std::string, std::string> files = memory_files();
    std::vector<std::string> got = pieces_named(files);
    std::vector<std::string> expected = model_of(input.bytes, size, letters);
    expect_pieces(result, got, expected, label, model_notes(input.bytes, size, letters));
    EXPECT_TRUE(files["in"] == input.bytes) << label;
    EXPECT_EQ(files.size(), got.size() + 1) << label << ": a file besides the input and the pieces";
    EXPECT_EQ(open_handles(), 0u) << label;
    if (letters.find_first_of("ED") == std::string::npos) {
        EXPECT_TRUE(joined(got) == input.bytes) << label;
    }
}

void expect_model_runs(const std::vector<Input> &inputs, const std::vector<int64_t> &sizes,
                       const std::vector<std::string> &letter_choices)
{
    for (const Input &input : inputs)
        for (int64_t size : sizes)
            for (const std::string &letters : letter_choices)
                expect_model_run(input, size, letters);
}

const std::vector<std::string> LETTER_CHOICES = {"", "/L", "/P", "/L/P", "/E", "/D", "/L/E/D"};

// Sizes on both sides of the window and of one or more blocks, for every
// combination of the letters: each table holds one kind of input.
const std::vector<int64_t> BLOCK_SIZES = {997,          1000,          4999,      5000,
                                          5001,         10007,         BLOCK - 1, BLOCK,
                                          BLOCK + 1,    BLOCK + 4999,  2 * BLOCK - 1,
                                          2 * BLOCK,    2 * BLOCK + 4999, 3 * BLOCK, 1000000};

} // namespace

TEST(SplitEngine, SmallPiecesMatchTheModel)
{
    const std::vector<Input> inputs = {
        {"three lines", "a\nb\nc\n"},
        {"line ends only", "\n\n\n\n\n"},
        {"cr lf lines", "ab\r\ncd\r\nef\r\n"},
        {"pages of empty lines", "\f\n\f\n"},
        {"a mark inside", "x\ny\x1a\nz\n"},
        {"300 bytes of text", text_lines(300, 11)},
        {"two runs", "aaaaaaaaaabbbbbbbbbb"},
    };
    expect_model_runs(inputs, {1, 2, 3, 5, 17}, LETTER_CHOICES);
}

TEST(BlockRules, LineTextFollowsTheModel)
{
    expect_model_runs({{"text, seed 3", text_lines(3 * BLOCK + 1234, 3)},
                       {"two blocks of text", text_lines(2 * BLOCK, 4)},
                       {"text, seed 31", text_lines(3 * BLOCK + 1234, 31)},
                       {"text of whole blocks", text_lines(3 * BLOCK, 32)}},
                      BLOCK_SIZES, letter_sets());
}

TEST(BlockRules, CarriageReturnAndPagedTextFollowTheModel)
{
    expect_model_runs({{"short cr text", replace_all(text_lines(2 * BLOCK + 77, 5), '\n', '\r')},
                       {"short paged text", paged_text(2 * BLOCK + 500, 40, 6)},
                       {"cr text", replace_all(text_lines(2 * BLOCK + 777, 33), '\n', '\r')},
                       {"paged text", paged_text(3 * BLOCK + 55, 40, 34)}},
                      BLOCK_SIZES, letter_sets());
}

TEST(BlockRules, LinesBeyondTheWindowFollowTheModel)
{
    expect_model_runs({{"sparse lines inside the window", sparse_lines(3 * BLOCK + 11, 4500, 7)},
                       {"very sparse lines", sparse_lines(3 * BLOCK + 11, 9000, 8)},
                       {"sparse lines", sparse_lines(3 * BLOCK + 4321, 6007, 35)}},
                      BLOCK_SIZES, letter_sets());
}

TEST(BlockRules, BinaryWithMarksFollowsTheModel)
{
    std::string marked = plain_bytes(3 * BLOCK + 500, 36);
    marked[2 * BLOCK + 100] = 26;
    expect_model_runs({{"binary with a late mark", marked + std::string(700, 'q')},
                       {"binary, seed 9", random_bytes(2 * BLOCK + 999, 9)},
                       {"binary, seed 37", random_bytes(2 * BLOCK + 999, 37)}},
                      BLOCK_SIZES, letter_sets());
}

TEST(BlockRules, TrailingRunsAndEmptyInputFollowTheModel)
{
    expect_model_runs(
        {{"text ending in a run", text_lines(BLOCK + 3000, 10) + std::string(5000, 'z')},
         {"short input ending in a run", text_lines(20000, 38) + std::string(200, '\0')},
         {"whole blocks ending in a run", plain_bytes(2 * BLOCK - 300, 39) + std::string(300, '\0')},
         {"empty", ""}},
        BLOCK_SIZES, letter_sets());
}
