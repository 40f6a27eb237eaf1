// Whole-program runs of the split engine: every piece's bytes and every
// "Writing" line, against hand-worked cases, GNU split and the model of the
// split loop. The tables of the model's cases run in memory
// (tests/in_memory/split_model_test.cc).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "run_splynt.h"
#include "split_check.h"

namespace {

// Runs `splynt in part SIZE FLAGS/X` on `input` in a fresh directory.
RunResult run_split(const TempDir &dir, const std::string &input, int64_t size,
                    const std::string &flags)
{
    dir.write("in", input);
    return run_splynt(dir, {"in", "part", size_option(size) + flags + "/X"});
}

// A completed run made exactly these pieces, announced each of them once
// and said `notes`.
void expect_pieces(const TempDir &dir, const RunResult &result,
                   const std::vector<std::string> &expected, const std::string &label,
                   const std::string &notes = "")
{
    expect_pieces(result, pieces_named(dir.files()), expected, label, notes);
}

// One hand-worked case: the pieces are written out in full.
struct HandCase {
    // `size` is in bytes, not in the K of the /S option, and `flags` holds the options run
    // together, such as "/L/D". The pieces stand in order, the first being part.001; a single
    // empty string means one empty piece. `name` labels the failure messages.
    const char *name;
    std::string input;
    int64_t size;
    std::string flags;
    std::vector<std::string> pieces;
};

// Holds each case against its written-out pieces twice, once with the model and once with the
// program, so a failure tells which of the two is off. The checks do not stop the loop, and each
// run gets a directory of its own, so no case sees another's pieces.
void check_hand_cases(const std::vector<HandCase> &cases)
{
    for (const HandCase &c : cases) {
        // The model must agree with the hand-worked pieces too, or it is no oracle.
        std::vector<std::string> modelled = model_of(c.input, c.size, c.flags);
        EXPECT_TRUE(modelled == c.pieces)
            << c.name << " (model): " << compare_pieces(modelled, c.pieces);
        TempDir dir;
        RunResult result = run_split(dir, c.input, c.size, c.flags);
        // The expected notes come from the model, as a hand-worked case lists only pieces.
        expect_pieces(dir, result, c.pieces, c.name, model_notes(c.input, c.size, c.flags));
    }
}

// Works on a copy, so one base string can serve several cases. `at` must be less than the length;
// the byte is replaced and not inserted, which keeps all other offsets in place.
std::string with_byte_at(std::string bytes, std::size_t at, char value)
{
    bytes[at] = value;
    return bytes;
}

} // namespace

TEST(SplitEngine, PlainSizePiecesFillTheirAllowanceExactly)
{
    std::string input = plain_bytes(1000);
    // The first case leaves 100 bytes for a fourth piece. With 900 bytes the third piece ends
    // exactly with the input, and a fourth, empty one would be an error.
    check_hand_cases({
        {"1000 bytes by 300", input, 300, "",
         {input.substr(0, 300), input.substr(300, 300), input.substr(600, 300), input.substr(900)}},
        {"a whole multiple makes no empty piece after it", input.substr(0, 900), 300, "",
         {input.substr(0, 300), input.substr(300, 300), input.substr(600, 300)}},
        {"one byte pieces", "abc", 1, "", {"a", "b", "c"}},
        {"size beyond the input", "abc", 100000, "", {"abc"}},
        {"size of exactly two blocks", plain_bytes(2 * BLOCK), 2 * BLOCK, "",
         {plain_bytes(2 * BLOCK)}},
        {"size of one block on two blocks", plain_bytes(2 * BLOCK), BLOCK, "",
         {plain_bytes(2 * BLOCK).substr(0, BLOCK), plain_bytes(2 * BLOCK).substr(BLOCK)}},
    });
}

TEST(SplitEngine, EmptyInputMakesOneEmptyPieceAnnouncedOnce)
{
    // The expected {""} is a list of one empty piece, not an empty list: even with all four
    // options set, an empty input has to yield a file.
    for (const std::string flags : {"", "/L", "/P", "/E", "/D", "/L/P/E/D"}) {
        TempDir dir;
        RunResult result = run_split(dir, "", 300, flags);
        expect_pieces(dir, result, {""}, "empty input " + flags);
    }
}

// The search goes back from the last byte of the allowance to position 1 of the piece, for a line
// feed first and for a carriage return only if there is none; without either the piece stays full.
// What is left of the input is taken whole once it fits the allowance, so "h\nij" in the second
// case keeps its inner line feed.
TEST(SplitEngine, LineCutEndsAfterLastLineFeedWithinTheAllowance)
{
    // In the first case the ten bytes "abcdef\nghi" are cut after the line feed to seven. The next
    // piece still gets ten and not thirteen, "ghijklmnop", which holds no delimiter and stays
    // full.
    check_hand_cases({
        // A size the user chose is a maximum: the shortfall of a cut is not
        // added to the next piece.
        {"no shortfall passes on", "abcdef\nghijklmnopq\nrs\n", 10, "/L",
         {"abcdef\n", "ghijklmnop", "q\nrs\n"}},
        // The byte just past the allowance is not examined.
        {"line feed just past the allowance", "abcd\nefgh\nij", 4, "/L",
         {"abcd", "\nefg", "h\nij"}},
        {"carriage returns end lines when there is no line feed", "ab\rcd\ref\rgh", 4, "/L",
         {"ab\r", "cd\r", "ef\r", "gh"}},
        // The byte that begins the piece is never examined.
        {"position 0 is never examined", "\nabcdefg", 4, "/L", {"\nabc", "defg"}},
        {"line feed preferred over a later carriage return", "ab\ncd\ref", 5, "/L",
         {"ab\n", "cd\ref"}},
    });
}

// The order is form feed, then line feed, and the first kind found decides even when the other
// lies further on. In "a\fbc\nd", the first six bytes of the second case, the form feed at
// position 1 wins over the line feed at 4. /L beside /P changes nothing here; the last two cases
// show that a carriage return counts under /L alone.
TEST(SplitEngine, PageCutFallsBackToLineFeedsAndNeverSeeksCarriageReturns)
{
    check_hand_cases({
        {"page cut on text without form feeds", "ab\ncd\nef", 4, "/P", {"ab\n", "cd\n", "ef"}},
        {"page cut on a form feed before a later line feed", "a\fbc\nde\rfgh", 6, "/P",
         {"a\f", "bc\n", "de\rfgh"}},
        {"form feed wins when both options are set", "a\fbc\nde\rfgh", 6, "/L/P",
         {"a\f", "bc\n", "de\rfgh"}},
        {"line feed second when both options are set", "ab\ncd\refgh", 6, "/L/P",
         {"ab\n", "cd\refg", "h"}},
        {"carriage return never sought with both options", "abcd\refgh", 6, "/L/P",
         {"abcd\re", "fgh"}},
        {"carriage return sought with line cutting alone", "abcd\refgh", 6, "/L",
         {"abcd\r", "efgh"}},
    });
}

// The window reaches 1 MiB back from the piece's last byte: positions
// 1,499,999 down to 451,424 of a 1,500,000-byte piece.
TEST(SplitEngine, BoundarySearchLooksAtMostAWindowBack)
{
    constexpr std::size_t SIZE = 1500000;
    // The last position of the piece less the window's 1,048,576 bytes, plus 1 because both ends
    // are examined: 451,424.
    constexpr std::size_t LOWEST = SIZE - 1 - 1048576 + 1;
    std::string data = plain_bytes(3000000);
    std::string lowest = with_byte_at(data, LOWEST, '\n');
    std::string below = with_byte_at(data, LOWEST - 1, '\n');
    // These cases rely on plain_bytes() holding no line feed or carriage return of its own, or the
    // uncut pieces would end early. A delimiter on the lowest position cuts the first piece to
    // 451,425 bytes, and the next one is full again; one position lower it has no effect. Pieces
    // past the changed byte can be taken from `data`, which is the same there.
    check_hand_cases({
        {"no delimiter within the window", with_byte_at(data, 100, '\n'), SIZE, "/L",
         {with_byte_at(data, 100, '\n').substr(0, SIZE), data.substr(SIZE)}},
        {"line feed on the lowest examined position", lowest, SIZE, "/L",
         {lowest.substr(0, LOWEST + 1), data.substr(LOWEST + 1, SIZE), data.substr(LOWEST + 1 + SIZE)}},
        {"line feed just below the window", below, SIZE, "/L", {below.substr(0, SIZE), data.substr(SIZE)}},
    });
}

// With a number of files the pieces keep the old measure: the byte just
// past the allowance is examined and the shortfall goes to the next piece,
// so the number of files holds.
TEST(SplitEngine, NumberOfFilesCarriesTheShortfallOfACut)
{
    // Like HandCase, but with the number of files in place of a size, which the test works out
    // from the length.
    struct CountCase {
        const char *name;
        std::string input;
        int count;
        std::string flags;
        std::vector<std::string> pieces;
    };
    // Two files of 20,000 bytes give an allowance of 10,000, positions 0 to 9,999. The line feed
    // at 10,000 is thus the byte just past it, and the first piece takes 10,001.
    std::string past = with_byte_at(plain_bytes(20000), 10000, '\n');
    // In the first case 12 bytes in 3 files allow 4 each. The first piece takes a fifth byte, the
    // line feed, so the second gets 3. In the next case 22 bytes in 2 files allow 11; the cut
    // leaves 4 of them unused, and the second piece may take 15, just what remains.
    const CountCase cases[] = {
        {"line feed one past the allowance", "abcd\nefgh\nij", 3, "/L", {"abcd\n", "efg", "h\nij"}},
        {"shortfall grows the next allowance", "abcdef\nghijklmnopq\nrs\n", 2, "/L",
         {"abcdef\n", "ghijklmnopq\nrs\n"}},
        {"line feed past the allowance in a long input", past, 2, "/L",
         {past.substr(0, 10001), past.substr(10001)}},
        // A cut that takes the last byte still opens the next output.
        {"cut that takes the last byte", "a\n", 2, "/L", {"a\n", ""}},
        {"page cut that takes the last byte", "a\f", 2, "/P", {"a\f", ""}},
    };
    for (const CountCase &c : cases) {
        int64_t length = static_cast<int64_t>(c.input.size());
        // Rounded up, so that the given number of files is enough: 1,000 bytes in 3 files need 334
        // each, as 333 would leave one over.
        int64_t size = (length + c.count - 1) / c.count;
        // The final true switches the model to the measure used with a number of files. The
        // program is given /N and has to arrive at the size itself.
        std::vector<std::string> modelled = model_of(c.input, size, c.flags, true);
        EXPECT_TRUE(modelled == c.pieces) << c.name << " (model): " << compare_pieces(modelled, c.pieces);
        TempDir dir;
        dir.write("in", c.input);
        RunResult result = run_splynt(dir, {"in", "part", "/N" + std::to_string(c.count) + c.flags + "/X"});
        expect_pieces(dir, result, c.pieces, c.name, model_notes(c.input, size, c.flags, true));
    }
}

TEST(SplitEngine, CutNextToABlockEndIsTheSameAsAnywhereElse)
{
    // The line feed is the last byte of the first block. With a size of BLOCK it is the last byte
    // examined. With one less it lies just past the allowance, so the piece stays full and the
    // line feed begins the next one. With one more it is the last but one, and the piece gives up
    // a byte.
    std::string block = with_byte_at(plain_bytes(BLOCK + 100), BLOCK - 1, '\n');
    check_hand_cases({
        {"line feed at the allowance's end, a block's last byte", block, BLOCK, "/L",
         {block.substr(0, BLOCK), block.substr(BLOCK)}},
        {"line feed one past the allowance, a block's last byte", block, BLOCK - 1, "/L",
         {block.substr(0, BLOCK - 1), block.substr(BLOCK - 1)}},
        {"line feed just before an allowance that ends with the block", block, BLOCK + 1, "/L",
         {block.substr(0, BLOCK), block.substr(BLOCK)}},
    });
}

TEST(SplitEngine, BoundaryIsSoughtInTheInputWhereverTheBlocksFall)
{
    // The allowance ends 56 bytes into the second block: the window reaches
    // back into the first, so its line feed ends the piece.
    std::string data = with_byte_at(plain_bytes(3 * BLOCK), BLOCK - 4, '\n');
    // Both variants are made from `data` and so keep its line feed at BLOCK - 4. The cut has to
    // choose the later one, across the end of the block.
    std::string at_zero = with_byte_at(data, BLOCK, '\n');
    std::string at_one = with_byte_at(data, BLOCK + 1, '\n');
    // The offsets add up piece by piece: the first ends after byte BLOCK - 4, at BLOCK - 3, and a
    // full second piece of BLOCK + 56 reaches 2 * BLOCK + 53, where the third begins. In the other
    // cases the later line feed moves both offsets up by 4 and by 5.
    check_hand_cases({
        {"line feed in the earlier block", data, BLOCK + 56, "/L",
         {data.substr(0, BLOCK - 3), data.substr(BLOCK - 3, BLOCK + 56), data.substr(2 * BLOCK + 53)}},
        {"line feed at the block's position 0", at_zero, BLOCK + 56, "/L",
         {at_zero.substr(0, BLOCK + 1), at_zero.substr(BLOCK + 1, BLOCK + 56),
          at_zero.substr(2 * BLOCK + 57)}},
        {"line feed at the block's position 1", at_one, BLOCK + 56, "/L",
         {at_one.substr(0, BLOCK + 2), at_one.substr(BLOCK + 2, BLOCK + 56),
          at_one.substr(2 * BLOCK + 58)}},
    });
}

TEST(SplitEngine, EndOfFileMarkEndsTheRunAfterItself)
{
    std::string data = plain_bytes(40000);
    // 26 is the mark that the strings below write as \x1a. At BLOCK - 1 it is the last byte of the
    // first block, so the run must end there without copying anything from the second.
    std::string mark_at_block_end = with_byte_at(data, BLOCK - 1, 26);
    // The mark itself is kept, and no empty piece follows one that it fills. The input counts as
    // ended at the mark: "cd\x1a" is a last piece although more bytes follow. Literals are split
    // after \x1a where the next letter is a hex digit, which the escape would otherwise take in.
    check_hand_cases({
        {"mark in the middle", "abcdef\x1aghijkl", 4, "/E", {"abcd", "ef\x1a"}},
        {"mark ends a piece", "abc\x1a" "defg", 4, "/E", {"abc\x1a"}},
        {"mark is the last byte of a block", mark_at_block_end, 100000, "/E",
         {mark_at_block_end.substr(0, BLOCK)}},
        {"mark is the last byte of a block and of a piece", mark_at_block_end, BLOCK, "/E",
         {mark_at_block_end.substr(0, BLOCK)}},
        {"mark in a cut piece", "ab\ncd\x1a" "ef\ngh", 4, "/L/E", {"ab\n", "cd\x1a"}},
        {"mark that ends a cut piece", "ab\x1a\ncdef", 3, "/L/E", {"ab\x1a"}},
        {"no mark: everything copied", "abcdefg", 4, "/E", {"abcd", "efg"}},
        {"marks ignored without the option", "a\x1a" "b\x1a", 3, "", {"a\x1a" "b", "\x1a"}},
    });
}

// A run is two or more equal bytes at the very end, and its first byte goes with the rest: "abcc"
// leaves "ab", while the single "b" of "aaab" stays. An input that is one run leaves one empty
// piece, but a lone "z" is no run and is kept.
TEST(SplitEngine, TrailingRunIsDroppedWholeWhereverItBegins)
{
    std::string text = "hello world";
    // The run ends with the block here. In `across` it has 200 bytes in the first block and 100 in
    // the second, so its beginning lies in a block before the one that ends the input.
    std::string full_block = plain_bytes(BLOCK - 200) + std::string(200, '\0');
    std::string across = plain_bytes(BLOCK - 200) + std::string(300, '\0');
    // The run begins at byte 800, inside the first piece of 1,000, and goes on into the second.
    // One piece of 800 is expected and no empty one after it.
    std::string over_pieces = plain_bytes(800) + std::string(700, '\0');
    // 94,232 and 1,000 bytes make 95,232, which is three whole blocks only if BLOCK is 31,744;
    // another block size would call for other numbers here.
    std::string three_blocks = plain_bytes(94232) + std::string(1000, '\0');
    std::string long_run = plain_bytes(40000) + std::string(40000, '\0');
    // The length is given because a string made from the bare literal would end at its first zero
    // byte.
    std::string inner_run("data\0\0\0x", 8);
    std::string marks = "abc" + std::string(50, 26);
    // The last two cases show which option acts first: with /D the 50 marks go as one run and /E
    // finds none left, while /E alone keeps the first mark and ends there.
    check_hand_cases({
        {"run of 200 zero bytes", text + std::string(200, '\0'), 100000, "/D", {text}},
        {"single differing trailing byte", "aaab", 100000, "/D", {"aaab"}},
        {"run not at the end", inner_run, 100000, "/D", {inner_run}},
        {"two equal bytes at the end", "abcc", 100000, "/D", {"ab"}},
        {"input of one byte value", "zzzz", 100000, "/D", {""}},
        {"input of one byte", "z", 100000, "/D", {"z"}},
        {"a block's worth of one value", std::string(BLOCK, 'q'), 1000, "/D", {""}},
        {"length a whole multiple of the block", full_block, 100000, "/D", {plain_bytes(BLOCK - 200)}},
        {"three whole blocks", three_blocks, 100000, "/D", {plain_bytes(94232)}},
        {"run begun in an earlier block", across, 100000, "/D", {plain_bytes(BLOCK - 200)}},
        {"run longer than a block", long_run, 100000, "/D", {plain_bytes(40000)}},
        {"run over several pieces", long_run, 15000, "/D",
         {long_run.substr(0, 15000), long_run.substr(15000, 15000), long_run.substr(30000, 10000)}},
        // The pieces are cut as if the input ended before the run.
        {"run begun in an earlier piece", over_pieces, 1000, "/D", {plain_bytes(800)}},
        {"cut piece that ends before the run", "ab\n\n", 3, "/L/D", {"ab"}},
        {"run of end-of-file marks dropped whole", marks, 100000, "/D/E", {"abc"}},
        {"end-of-file marks without dropping", marks, 100000, "/E", {"abc\x1a"}},
    });
}

TEST(SplitEngine, PlainPiecesAreThoseOfGnuSplit)
{
    const std::vector<std::string> inputs = {random_bytes(3000000, 21), text_lines(2500000, 22)};
    // Among the sizes, 1,000,000 divides the 3,000,000 random bytes evenly, which again allows no
    // empty piece at the end.
    const std::vector<int64_t> sizes = {BLOCK, 65536, 100000, 123457, 1000000};
    for (const std::string &input : inputs) {
        for (int64_t size : sizes) {
            TempDir ours, theirs;
            RunResult result = run_split(ours, input, size, "");
            theirs.write("in", input);
            // Three-digit suffixes counted from 1 give GNU split's files the names part.001,
            // part.002 and so on, so both directories can be read by the same pieces_named().
            RunResult split = run_program_in(theirs.path(), "split",
                                             {"-b", std::to_string(size), "-d", "-a", "3",
                                              "--numeric-suffixes=1", "in", "part."});
            ASSERT_EQ(split.status, 0) << split.err;
            std::vector<std::string> expected = pieces_named(theirs.files());
            expect_pieces(ours, result, expected, "size " + std::to_string(size));
            // Ties the pieces to the input itself, beyond their agreeing with the other program's.
            EXPECT_TRUE(joined(pieces_named(ours.files())) == input);
        }
    }
}

// No arguments: the whole dialogue, answered through a pipe, ends in a split.
TEST(SplitEngine, DialogueWithoutArgumentsEndsInAFinishedSplit)
{
    const std::string names = INPUT_PROMPT + "in\n" + SERIES_PROMPT + "part\n";
    // The strings stop right after the prompt for the number, as what is typed there, with its
    // line feed, differs from case to case.
    const std::string by_size = LIMIT_QUESTION + "S\n" + SIZE_PROMPT;
    const std::string by_count = LIMIT_QUESTION + "N\n" + COUNT_PROMPT;
    struct DialogueCase {
        // `size` is what the answers amount to in bytes, for the model. `size_from_count` comes
        // last with a default, so that just the case answered with a number of files has to set
        // it.
        const char *name;
        std::string input;
        std::string answers;
        std::string questions;
        int64_t size;
        std::string flags;
        bool size_from_count = false;
    };
    std::string text = text_lines(1000, 51);
    std::string trailing = text_lines(900, 52) + std::string(100, ' ');
    // The byte at 400 is replaced by the mark, so the length stays the same and the 5 K asked for
    // still hold everything in one piece.
    std::string marked = text.substr(0, 400) + "\x1a" + text.substr(401);
    // Small letters are answered on the screen in capitals, and a line may end with a line feed, a
    // carriage return or both. ".300" K are 300 bytes, and 3 files of 1,000 bytes allow 334.
    // Several pieces bring up the page question, then the line question unless the first was
    // answered Y; a single piece brings up the mark and the duplicates in the same way.
    const DialogueCase cases[] = {
        {"size, then line ends", text, "in\npart\ns.300\nny",
         by_size + ".300\n" + PAGE_QUESTION + "N\n" + LINE_QUESTION + "Y\n", 300, "/L"},
        {"number of files, then page ends", text, "in\r\npart\r\nn3\ry",
         by_count + "3\n" + PAGE_QUESTION + "Y\n", 334, "/P", true},
        {"one piece, trailing duplicates", trailing, "in\npart\ns5\nny",
         by_size + "5\n" + EOF_QUESTION + "N\n" + DUPLICATES_QUESTION + "Y\n", 5000, "/D"},
        {"one piece, end-of-file mark", marked, "in\npart\ns5\ny",
         by_size + "5\n" + EOF_QUESTION + "Y\n", 5000, "/E"},
    };
    for (const DialogueCase &c : cases) {
        TempDir dir;
        dir.write("in", c.input);
        RunResult result = run_splynt(dir, {}, c.answers);
        std::vector<std::string> expected = model_of(c.input, c.size, c.flags, c.size_from_count);
        EXPECT_EQ(result.status, 0) << c.name;
        EXPECT_EQ(result.err, model_notes(c.input, c.size, c.flags, c.size_from_count)) << c.name;
        // The whole screen is compared, so a question too many, one left out or one in another
        // order fails here even if the pieces are right.
        EXPECT_EQ(result.out, BANNER + names + c.questions + writing_lines("part", expected.size()))
            << c.name;
        std::vector<std::string> got = pieces_named(dir.files());
        EXPECT_TRUE(got == expected) << c.name << ": " << compare_pieces(got, expected);
    }
}
