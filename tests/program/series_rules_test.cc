// Whole-program runs of the rules that keep a series whole: names that stop
// at 999 without a disk pause, pieces that never pass a chosen size, cuts
// that do not depend on where the input's blocks fall, and /D dropping the
// whole trailing run, from a file and from a pipe.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "run_splynt.h"
#include "split_check.h"

namespace {

// Only the input is left: nothing was written.
void expect_only_input(const TempDir &dir, const std::string &input, const std::string &label)
{
    std::map<std::string, std::string> files = dir.files();
    EXPECT_EQ(files.size(), 1u) << label;
    EXPECT_TRUE(files["in"] == input) << label;
}

// Text with lines of every length up to `longest`, lines longer than the
// boundary window among them, with `ending` after each line.
std::string long_lines(std::size_t length, std::size_t longest, const std::string &ending, unsigned seed)
{
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < length) {
        std::size_t line = random() % 4 == 0 ? random() % longest : random() % 200;
        for (std::size_t i = 0; i < line; ++i)
            text.push_back(static_cast<char>('a' + random() % 26));
        text += ending;
    }
    text.resize(length);
    return text;
}

ChildLimits through_pipe_if(bool piped)
{
    ChildLimits limits;
    limits.input_through_pipe = piped;
    limits.timeout_seconds = 60;
    return limits;
}

} // namespace

TEST(SeriesNumbers, ASeriesThatWouldRunPast999IsRefusedBeforeAnyByteIsCopied)
{
    struct NumbersCase {
        const char *name;
        std::size_t length;
        std::string series;
        std::string option;
        bool refused;
        std::string err = ""; // when refused
    };
    const NumbersCase cases[] = {
        {"999 pieces from .001", 999, "part", "/S0.001/X", false},
        {"10 pieces from .990", 10, "part.990", "/S0.001/X", false},
        {"1000 pieces from .001", 1000, "part", "/S0.001/X", true, past_999("part", 1000, 1) + USAGE},
        {"2 pieces from .999", 2, "part.999", "/S0.001/X", true, past_999("part.999", 2, 999) + USAGE},
        {"11 pieces from .990", 11, "part.990", "/S0.001/X", true, past_999("part.990", 11, 990) + USAGE},
        {"2000 files", 5000, "part", "/N2000/X", true, past_999("part", 2000, 1) + USAGE},
        // A date after the point starts the numbering at its year, so the
        // first piece has no number: the run ends as it would after a 999.
        {"a date as the extension", 10, "backup.2027-01-04", "/S0.001/X", true,
         past_999_after("backup.2027-01-04", 2027)},
    };
    for (const NumbersCase &c : cases) {
        TempDir dir;
        std::string input = random_bytes(c.length, 3);
        dir.write("in", input);
        RunResult result = run_splynt(dir, {"in", c.series, c.option});
        if (c.refused) {
            EXPECT_EQ(result.out, BANNER) << c.name;
            EXPECT_EQ(result.err, c.err) << c.name;
            EXPECT_EQ(result.status, 1) << c.name;
            expect_only_input(dir, input, c.name);
        } else {
            EXPECT_EQ(result.err, "") << c.name;
            EXPECT_EQ(result.status, 0) << c.name;
            EXPECT_EQ(dir.files().size(), c.length + 1) << c.name;
            EXPECT_FALSE(dir.exists("part.000")) << c.name;
        }
    }
}

TEST(SeriesNumbers, TheDialogueAsksForTheLimitAgain)
{
    TempDir dir;
    std::string input = random_bytes(1000, 4);
    dir.write("in", input);
    RunResult result = run_splynt(dir, {"in", "part"}, "s.001\rs1\rnn");
    EXPECT_EQ(result.out, BANNER + LIMIT_QUESTION + "S\n" + SIZE_PROMPT + ".001\n" + LIMIT_QUESTION +
                              "S\n" + SIZE_PROMPT + "1\n" + EOF_QUESTION + "N\n" +
                              DUPLICATES_QUESTION + "N\n" + writing("part.001"));
    EXPECT_EQ(result.err, past_999("part", 1000, 1));
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(dir.read("part.001") == input);
}

// Cuts that fall short need more names than the plan counted, and an input
// read as a stream has no count at all: the run ends at 999, before a 000.
TEST(SeriesNumbers, ARunThatReaches999EndsBeforeMakingA000)
{
    // Lines of 9 bytes cut by 10: every piece is one line, 1110 in all.
    std::string lines;
    for (int k = 0; k < 1110; ++k)
        lines += "12345678\n";
    struct RunCase {
        const char *name;
        std::string input;
        std::string in_name;
        std::string option;
        std::size_t piece;
    };
    const RunCase cases[] = {
        {"line cuts", lines, "in", "/S0.010/L/X", 9},
        {"standard input", random_bytes(1500, 5), "-", "/S0.001/X", 1},
    };
    for (const RunCase &c : cases) {
        TempDir dir;
        bool piped = c.in_name == "-";
        if (!piped)
            dir.write("in", c.input);
        RunResult result = run_splynt_limited(dir, {c.in_name, "part", c.option},
                                              piped ? c.input : "", through_pipe_if(piped));
        EXPECT_EQ(result.out, BANNER + writing_lines("part", 999)) << c.name;
        EXPECT_EQ(result.err, past_999_after("part.999", 1000)) << c.name;
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_FALSE(dir.exists("part.000")) << c.name;
        std::vector<std::string> pieces = pieces_named(dir.files());
        ASSERT_EQ(pieces.size(), 999u) << c.name;
        EXPECT_TRUE(joined(pieces) == c.input.substr(0, 999 * c.piece)) << c.name;
    }
}

// Every piece but the last ends just after the last delimiter among the
// positions from its size's last byte back by the window, or at its size
// when there is none; the joined pieces are the input. Sizes of whole
// blocks and allowances that end a few bytes into one are among them.
TEST(LineCuts, PiecesKeepTheirSizeAndEndAtTheLastDelimiterWhateverTheBlocks)
{
    struct Input {
        const char *name;
        std::string bytes;
        std::string letters;
        char delimiter;
    };
    const std::vector<Input> inputs = {
        {"long lines", long_lines(400000, 12000, "\n", 6), "/L", '\n'},
        {"cr lf lines", long_lines(400000, 9000, "\r\n", 7), "/L", '\n'},
        {"pages", paged_text(400000, 30, 8), "/P", '\f'},
    };
    const std::vector<int64_t> sizes = {BLOCK,      2 * BLOCK,      BLOCK + 1,  BLOCK + 2,
                                        BLOCK + 20, BLOCK + 100,    2 * BLOCK + 1, 2 * BLOCK + 100,
                                        5001,       3 * BLOCK - 1};
    for (const Input &input : inputs) {
        for (int64_t size : sizes) {
            for (bool piped : {false, true}) {
                std::string label = std::string(input.name) + " " + size_option(size) +
                                    (piped ? " from a pipe" : "");
                TempDir dir;
                if (!piped)
                    dir.write("in", input.bytes);
                RunResult result = run_splynt_limited(
                    dir, {piped ? "-" : "in", "part", size_option(size) + input.letters + "/X"},
                    piped ? input.bytes : "", through_pipe_if(piped));
                EXPECT_EQ(result.status, 0) << label << result.err;
                std::vector<std::string> pieces = pieces_named(dir.files());
                EXPECT_TRUE(joined(pieces) == input.bytes) << label;
                std::size_t start = 0;
                for (std::size_t k = 0; k + 1 < pieces.size(); ++k) {
                    const std::string &piece = pieces[k];
                    ASSERT_LE(static_cast<int64_t>(piece.size()), size) << label << " piece " << k + 1;
                    std::size_t window = static_cast<std::size_t>(std::min<int64_t>(size - 1, 5000));
                    std::string examined = input.bytes.substr(start + static_cast<std::size_t>(size) - window, window);
                    std::size_t last = examined.rfind(input.delimiter);
                    std::size_t expected = last == std::string::npos
                                               ? static_cast<std::size_t>(size)
                                               : static_cast<std::size_t>(size) - window + last + 1;
                    // Without one, /P falls back to line feeds and /L to
                    // carriage returns.
                    if (last == std::string::npos) {
                        last = examined.rfind(input.delimiter == '\f' ? '\n' : '\r');
                        if (last != std::string::npos)
                            expected = static_cast<std::size_t>(size) - window + last + 1;
                    }
                    ASSERT_EQ(piece.size(), expected) << label << " piece " << k + 1;
                    start += piece.size();
                }
                // The last piece is held to the size too: one piece of all would
                // skip the loop above.
                ASSERT_FALSE(pieces.empty()) << label;
                ASSERT_LE(static_cast<int64_t>(pieces.back().size()), size) << label;
            }
        }
    }
}

// With a number of files the shortfall of a cut goes to the next piece, so
// line cutting keeps the number asked for.
TEST(LineCuts, ANumberOfFilesKeepsItsCount)
{
    std::string input = long_lines(300000, 3000, "\n", 9);
    for (int count : {2, 7, 13, 40}) {
        TempDir dir;
        dir.write("in", input);
        RunResult result = run_splynt(dir, {"in", "part", "/N" + std::to_string(count) + "/L/X"});
        std::vector<std::string> pieces = pieces_named(dir.files());
        int64_t size = (300000 + count - 1) / count;
        expect_pieces(result, pieces, model_of(input, size, "/L", true), "/N" + std::to_string(count));
        EXPECT_EQ(pieces.size(), static_cast<std::size_t>(count));
        EXPECT_TRUE(joined(pieces) == input);
    }
}

// The whole trailing run goes, however long and wherever it begins, from a
// file and from a pipe alike.
TEST(Trimming, TheWholeTrailingRunIsDroppedFromFilesAndPipes)
{
    struct TrimCase {
        const char *name;
        std::string kept;
        std::string run;
        int64_t size;
    };
    const TrimCase cases[] = {
        {"three whole blocks", plain_bytes(94232, 10), std::string(1000, '\0'), 100000},
        {"run of half the input", plain_bytes(40000, 11), std::string(40000, '\0'), 100000},
        {"run longer than a block over several pieces", plain_bytes(5000, 12),
         std::string(3 * BLOCK + 7, 'z'), 4000},
        {"run begun in an earlier piece", plain_bytes(800, 13), std::string(700, '\0'), 1000},
        {"whole input of one value", "", std::string(2 * BLOCK, '\xff'), 1000},
        {"a long run inside stays", plain_bytes(5000, 16) + std::string(3 * BLOCK, '\0') + "x",
         std::string(2 * BLOCK + 5, '\0'), 30000},
        {"run of two at a block's end", plain_bytes(BLOCK - 2, 14), "qq", 100000},
        {"one differing last byte stays", plain_bytes(BLOCK, 15) + "x", "", 20000},
    };
    for (const TrimCase &c : cases) {
        std::string input = c.kept + c.run;
        for (bool piped : {false, true}) {
            std::string label = std::string(c.name) + (piped ? " from a pipe" : "");
            TempDir dir;
            if (!piped)
                dir.write("in", input);
            RunResult result = run_splynt_limited(dir, {piped ? "-" : "in", "part", size_option(c.size) + "/D/X"},
                                                  piped ? input : "", through_pipe_if(piped));
            std::vector<std::string> expected;
            for (const auto &[name, bytes] : pieces_of_size("part", c.kept, static_cast<std::size_t>(c.size)))
                expected.push_back(bytes);
            if (expected.empty())
                expected.push_back("");
            expect_pieces(result, pieces_named(dir.files()), expected, label);
        }
    }
}
