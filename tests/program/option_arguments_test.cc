// Option arguments as typed: used whole or not at all, sizes with their
// units, and the reason line that says what was not used.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "run_splynt.h"

// One run in a fresh directory holding data.bin (`input`).
struct OptionCase {
    const char *name;
    std::vector<std::string> arguments;
    std::string answers;
    std::string out;
    std::string err;
    int status;
    std::map<std::string, std::string> pieces; // every file but data.bin
};

static void run_case(const OptionCase &c, const std::string &input)
{
    TempDir dir;
    dir.write("data.bin", input);
    RunResult result = run_splynt(dir, c.arguments, c.answers);
    EXPECT_EQ(result.out, c.out) << c.name;
    EXPECT_EQ(result.err, c.err) << c.name;
    EXPECT_EQ(result.status, c.status) << c.name;
    std::map<std::string, std::string> after = c.pieces;
    after["data.bin"] = input;
    EXPECT_TRUE(dir.files() == after) << c.name;
}

static std::string repeated(const std::string &text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

// A mistyped absolute path used to switch on /E and /D with the letters of
// "medai" and cut 7 of 300,000 bytes, with status 0.
TEST(OptionArguments, ArgumentWithAnUnknownCharacterSetsNothing)
{
    std::string input = random_bytes(300000, 51);
    // A Ctrl-Z and a trailing run, for /E and /D to show if they came on.
    input[6] = '\x1a';
    input.replace(input.size() - 1000, 1000, std::string(1000, 'z'));
    const std::string medai = "/medai/usb/part";
    const OptionCase cases[] = {
        {"a path whose first directory does not exist", {"data.bin", medai, "/S100"}, "part\n",
         BANNER + SERIES_PROMPT + "part\n" + writing_lines("part", 3),
         repeated(UNKNOWN_OPTION, 4) + SIZE_ERROR + repeated(UNKNOWN_OPTION, 2) +
             "Error in number of recovery pieces\a\n" + UNKNOWN_OPTION +
             unknown_options(medai, "m, a, i, u, b, t"),
         0, pieces_of_size("part", input, 100000)},
        // Not even batch mode: the dialogue asks for the size, and Esc ends it.
        {"an unknown letter among options", {"data.bin", "p", "/S40/Y/X"}, "",
         BANNER + LIMIT_QUESTION + "\x1b\n", UNKNOWN_OPTION + unknown_options("/S40/Y/X", "Y") + USAGE,
         1, {}},
        {"a sign before a count", {"data.bin", "p", "/S100/X", "/N-5"}, "", BANNER,
         COUNT_ERROR + UNKNOWN_OPTION + unknown_options("/N-5", "-") + USAGE, 1, {}},
        {"each unknown character once, as typed", {"data.bin", "p", "/S100/X", "/qQq\xc3\xa9"}, "", BANNER,
         repeated(UNKNOWN_OPTION, 4) + unknown_options("/qQq\xc3\xa9", "q, Q, \xc3\xa9") + USAGE, 1, {}},
        {"a size with its unit", {"data.bin", "p", "/S.1MB/X"}, "",
         BANNER + writing_lines("p", 3), "", 0, pieces_of_size("p", input, 100000)},
    };
    for (const OptionCase &c : cases)
        run_case(c, input);
}

TEST(OptionArguments, SizeTakesAUnitAndTheWalkGoesOnAfterIt)
{
    const std::string input = text_lines(5000, 52);
    struct UnitCase {
        const char *option;
        std::size_t piece; // bytes each piece holds
    };
    const UnitCase cases[] = {
        {"/S1.5KiB/X", 1536}, {"/S512B/X", 512},   {"/s2kb/x", 2000},        {"/S.001M/X", 1000},
        {"/S1.44MB/X", 5000}, {"/S4.3GX", 5000},  {"/S1TiB/X", 5000},       {"/S2K/X", 2000},
    };
    for (const UnitCase &c : cases) {
        std::map<std::string, std::string> pieces = pieces_of_size("p", input, c.piece);
        run_case({c.option, {"data.bin", "p", c.option}, "", BANNER + writing_lines("p", pieces.size()), "",
                  0, pieces},
                 input);
    }
    // After a unit the letters are options again: line cuts below 4 GB, and
    // a stop at the end-of-file mark, which shows in the one piece.
    TempDir dir;
    dir.write("data.bin", input);
    RunResult result = run_splynt(dir, {"data.bin", "p", "/S4GL/X"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(dir.read("p.001"), input);
    TempDir marked_dir;
    std::string marked = input.substr(0, 100) + '\x1a' + input.substr(100);
    marked_dir.write("data.bin", marked);
    result = run_splynt(marked_dir, {"data.bin", "p", "/S4GE/X"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(marked_dir.read("p.001"), marked.substr(0, 101));
}

TEST(OptionArguments, SizeOfNoBytesOrPast63BitsIsErrorSix)
{
    const std::string input = "0123456789";
    for (const char *option : {"/S0.5B/X", "/S.0004K/X", "/S9999999TB/X", "/S8388608TiB/X"}) {
        run_case({option, {"data.bin", "p", option}, "", BANNER, SIZE_ERROR + NO_LIMIT + USAGE, 1, {}},
                 input);
    }
    // Just below 2^63 bytes is still a size.
    run_case({"8388607TiB", {"data.bin", "p", "/S8388607TiB/X"}, "", BANNER + writing_lines("p", 1), "", 0,
              {{"p.001", input}}},
             input);
}

// A size written the scientific way used to be read as /S1 and /E: 98
// bytes of a 300,000-byte file, status 0. Digits right after a letter that
// reads no number are no options; after N, S, a point or a digit they are
// the number's, as before.
TEST(OptionArguments, DigitsAfterALetterWithoutANumberSetNothing)
{
    std::string input = random_bytes(300000, 52);
    input[97] = '\x1a';
    const std::map<std::string, std::string> by_100k = pieces_of_size("p", input, 100000);
    const OptionCase cases[] = {
        {"a size with an exponent", {"data.bin", "p", "/S1e6", "/X"}, "", BANNER,
         UNKNOWN_OPTION + unknown_options("/S1e6", "6") + NO_LIMIT + USAGE, 1, {}},
        {"a count with an exponent", {"data.bin", "p", "/N3e6", "/X"}, "", BANNER,
         UNKNOWN_OPTION + unknown_options("/N3e6", "6") + NO_LIMIT + USAGE, 1, {}},
        {"each digit of the run", {"data.bin", "p", "/S100/X", "/E12"}, "", BANNER,
         repeated(UNKNOWN_OPTION, 2) + unknown_options("/E12", "1, 2") + USAGE, 1, {}},
        {"digits after every such letter", {"data.bin", "p", "/S100/X", "/L1d2f3p4x5v6j7"}, "", BANNER,
         repeated(UNKNOWN_OPTION, 7) + unknown_options("/L1d2f3p4x5v6j7", "1, 2, 3, 4, 5, 6, 7") + USAGE, 1,
         {}},
        // The walk meets the errors in order: 6 for the size, then 2.
        {"a zero size before them", {"data.bin", "p", "/S0e5", "/S100/X"}, "", BANNER,
         SIZE_ERROR + UNKNOWN_OPTION + unknown_options("/S0e5", "5") + USAGE, 1, {}},
        {"a point and a number's digits still pass", {"data.bin", "p", "/N3.5/S100/X"}, "",
         BANNER + writing_lines("p", 3), "", 0, by_100k},
        {"a letter after a number still counts", {"data.bin", "p", "/S100E/X"}, "", BANNER + writing_lines("p", 1),
         mark_note(98, 300000 - 98), 0, {{"p.001", input.substr(0, 98)}}},
        // /N3e is three pieces and /E, as on DOS: the note says what the mark left out.
        {"a count and a letter", {"data.bin", "p", "/N3e/X"}, "", BANNER + writing_lines("p", 1),
         mark_note(98, 300000 - 98), 0, {{"p.001", input.substr(0, 98)}}},
    };
    for (const OptionCase &c : cases)
        run_case(c, input);
}

// "//X" used to be a name in the root directory: a doubled slash made the
// pieces there. It is the options it holds.
TEST(OptionArguments, DoubledSlashIsOptions)
{
    std::string input = random_bytes(300000, 53);
    const OptionCase cases[] = {
        {"a doubled slash before a letter", {"data.bin", "p", "/S100", "//X"}, "", BANNER + writing_lines("p", 3),
         "", 0, pieces_of_size("p", input, 100000)},
        {"a root path typed with two slashes", {"data.bin", "p", "/S100/X", "//tmp/x"}, "", BANNER,
         repeated(UNKNOWN_OPTION, 2) + unknown_options("//tmp/x", "t, m") + USAGE, 1, {}},
    };
    for (const OptionCase &c : cases)
        run_case(c, input);
}

// Options typed the Unix way used to be taken for names with no word that
// options begin with /: "Too many filenames" twice, then the dialogue.
TEST(OptionArguments, DashWhereASlashWasMeantGetsAHint)
{
    std::string input = random_bytes(3000, 54);
    auto hint = [](const std::string &typed) {
        return reason(typed, "options begin with /, as in /" + typed.substr(1));
    };
    const OptionCase cases[] = {
        {"two more names", {"data.bin", "p", "-S1440", "-X"}, "", BANNER + LIMIT_QUESTION + "\x1b\n",
         TOO_MANY_NAMES + hint("-S1440") + TOO_MANY_NAMES + hint("-X") + USAGE, 1, {}},
        {"an input not found", {"-S1.5MB/L", "data.bin", "/X"}, "", BANNER,
         NOT_FOUND + reason("-S1.5MB/L", "No such file or directory") + hint("-S1.5MB/L") + NO_LIMIT + NO_NAMES +
             USAGE,
         1, {}},
        // No hint where the slash would not make whole options.
        {"a letter that is no option", {"data.bin", "p", "-h", "/S1/X"}, "", BANNER,
         TOO_MANY_NAMES + USAGE, 1, {}},
        {"a doubled dash", {"data.bin", "p", "--S1", "/S1/X"}, "", BANNER, TOO_MANY_NAMES + USAGE, 1, {}},
        {"a dash alone", {"data.bin", "p", "-", "/S1/X"}, "", BANNER, TOO_MANY_NAMES + USAGE, 1, {}},
    };
    for (const OptionCase &c : cases)
        run_case(c, input);
}
