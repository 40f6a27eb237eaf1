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

// Text with lines of every length up to `longest`, with `ending` after each
// line.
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

// `count` lines of `length` bytes and a line feed.
std::string repeated_line(std::size_t length, std::size_t count)
{
    std::string line = std::string(length, 'x') + "\n";
    std::string text;
    for (std::size_t k = 0; k < count; ++k)
        text += line;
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
                    std::size_t window = static_cast<std::size_t>(std::min<int64_t>(size - 1, 1048576));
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

// Lines of `count` lengths from `shortest` to `longest` bytes, each ending in
// a line feed, as a JSON log holds them.
static std::string log_lines(std::size_t count, std::size_t shortest, std::size_t longest, unsigned seed)
{
    std::mt19937 random(seed);
    std::string text;
    for (std::size_t k = 0; k < count; ++k) {
        std::size_t line = shortest + random() % (longest - shortest + 1);
        text += "{\"n\":" + std::to_string(k) + ",\"v\":\"" + std::string(line, 'a' + k % 26) + "\"}\n";
    }
    return text;
}

// Lines of some kilobytes used to be cut in the middle whenever none ended
// in the last 5000 bytes of a piece, where split -C kept every line whole.
// From a file and from a pipe the pieces are GNU split's, and nothing is said.
TEST(LineCuts, LinesOfSomeKilobytesStayWholeAsWithSplitC)
{
    struct LogCase {
        const char *name;
        std::string input;
        int64_t size;
    };
    const LogCase cases[] = {
        {"lines of 17,000 bytes", repeated_line(16999, 40), 100000},
        {"a JSON log with lines of 2 to 12 KB", log_lines(300, 2000, 12000, 41), 40000},
    };
    for (const LogCase &c : cases) {
        TempDir theirs;
        theirs.write("in", c.input);
        RunResult split = run_program_in(theirs.path(), "split",
                                         {"-C", std::to_string(c.size), "-d", "-a", "3", "--numeric-suffixes=1",
                                          "in", "part."});
        ASSERT_EQ(split.status, 0) << split.err;
        std::vector<std::string> expected = pieces_named(theirs.files());
        ASSERT_GT(expected.size(), 2u) << c.name;
        for (const std::string &piece : expected)
            ASSERT_EQ(piece.back(), '\n') << c.name;
        for (bool piped : {false, true}) {
            std::string label = std::string(c.name) + (piped ? " from a pipe" : "");
            TempDir ours;
            if (!piped)
                ours.write("in", c.input);
            RunResult result = run_splynt_limited(ours, {piped ? "-" : "in", "part", size_option(c.size) + "/L/X"},
                                                  piped ? c.input : "", through_pipe_if(piped));
            expect_pieces(result, pieces_named(ours.files()), expected, label);
        }
    }
}

// A cut with no line end in reach used to be made in silence. The note
// names the piece and how far back no line (or page) end was found; the
// status stays 0. The last piece, which is not cut, says nothing.
TEST(LineCuts, APieceCutInsideALineSaysSo)
{
    struct NoteCase {
        const char *name;
        std::string input;
        std::string option;
        std::string err;
    };
    const std::string plain(300000, 'y');
    const std::string ended = std::string(99000, 'y') + "\n" + std::string(200999, 'y');
    const std::string long_plain(2500000, 'y');
    const NoteCase cases[] = {
        {"no line end at all", plain, "/S100/L",
         cut_inside_note("part.001", 99999) + cut_inside_note("part.002", 99999)},
        {"no page end at all", plain, "/S100/P",
         cut_inside_note("part.001", 99999, true) + cut_inside_note("part.002", 99999, true)},
        {"both letters take the line text", plain, "/S100/L/P",
         cut_inside_note("part.001", 99999) + cut_inside_note("part.002", 99999)},
        {"a line end in reach of the first cut only", ended, "/S100/L",
         cut_inside_note("part.002", 99999) + cut_inside_note("part.003", 99999)},
        {"a window of 1 MiB", long_plain, "/S2000/L", cut_inside_note("part.001", 1048576)},
        // A count's pieces examine the byte past the allowance too.
        {"a number of files", plain, "/N3/L",
         cut_inside_note("part.001", 100000) + cut_inside_note("part.002", 100000)},
        {"no cutting letter", plain, "/S100", ""},
    };
    for (const NoteCase &c : cases) {
        for (bool piped : {false, true}) {
            if (piped && c.option.starts_with("/N"))
                continue;
            std::string label = std::string(c.name) + (piped ? " from a pipe" : "");
            TempDir dir;
            if (!piped)
                dir.write("in", c.input);
            RunResult result = run_splynt_limited(dir, {piped ? "-" : "in", "part", c.option + "/X"},
                                                  piped ? c.input : "", through_pipe_if(piped));
            EXPECT_EQ(result.err, c.err) << label;
            EXPECT_EQ(result.status, 0) << label;
            EXPECT_TRUE(joined(pieces_named(dir.files())) == c.input) << label;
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
        expect_pieces(result, pieces, model_of(input, size, "/L", true), "/N" + std::to_string(count),
                      model_notes(input, size, "/L", true));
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
            expect_pieces(result, pieces_named(dir.files()), expected, label,
                          model_notes(input, c.size, "/D", false, piped));
        }
    }
}

// /E on a binary file used to stop at its first 0x1A in silence, and /D to
// drop a run of zeros in silence: what they leave out is said, on standard
// error, with the status 0.
TEST(Trimming, WhatTheMarkOrTheTrailingRunLeavesOutIsSaid)
{
    struct LeftOutCase {
        const char *name;
        std::string input;
        int64_t size;
        std::string letters;
        std::string err;       // from a named file
        std::string piped_err; // from a pipe
    };
    std::string marked = random_bytes(300000, 61);
    for (char &c : marked)
        c = c == '\x1a' ? 'a' : c;
    marked[51799] = '\x1a';
    std::string padded = plain_bytes(40000, 62) + std::string(1536, '\0');
    const LeftOutCase cases[] = {
        {"a mark in the first piece", marked, 100000, "/E", mark_note(51800, 300000 - 51800), mark_note(51800, -1)},
        {"a mark in a later piece", marked, 40000, "/E", mark_note(11800, 300000 - 51800), mark_note(11800, -1)},
        {"a mark as the last byte", marked.substr(0, 51800), 100000, "/E", "", ""},
        {"a trailing run", padded, 100000, "/D", dropped_note(1536, "00"), dropped_note(1536, "00")},
        {"a run over several pieces", padded, 10000, "/D", dropped_note(1536, "00"), dropped_note(1536, "00")},
        {"a run of 0xff", plain_bytes(100, 63) + std::string(2, '\xff'), 100000, "/D", dropped_note(2, "ff"),
         dropped_note(2, "ff")},
        {"one differing last byte", plain_bytes(100, 64) + "x", 100000, "/D", "", ""},
        // The mark is sought in what is left once the run is dropped; after
        // the mark the run is only more bytes left out.
        {"a mark before a run", marked.substr(0, 60000) + std::string(500, 'z'), 100000, "/D/E",
         mark_note(51800, 60500 - 51800), mark_note(51800, -1)},
        {"a run of marks", plain_bytes(100, 65) + std::string(30, '\x1a'), 100000, "/D/E", dropped_note(30, "1a"),
         dropped_note(30, "1a")},
    };
    for (const LeftOutCase &c : cases) {
        for (bool piped : {false, true}) {
            std::string label = std::string(c.name) + (piped ? " from a pipe" : "");
            TempDir dir;
            if (!piped)
                dir.write("in", c.input);
            RunResult result = run_splynt_limited(dir, {piped ? "-" : "in", "part", size_option(c.size) + c.letters + "/X"},
                                                  piped ? c.input : "", through_pipe_if(piped));
            EXPECT_EQ(result.err, piped ? c.piped_err : c.err) << label;
            EXPECT_EQ(result.status, 0) << label;
            EXPECT_TRUE(pieces_named(dir.files()) == model_of(c.input, c.size, c.letters))
                << label;
        }
    }
}
