#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

#include "run_splynt.h"

// One whole-program case: arguments, piped answers, and what must come out.
struct FlowCase {
    const char *name;
    std::vector<std::string> arguments;
    // The whole of standard error, with the messages in the order they must appear.
    std::string expected_err;
    int status;
};

TEST(BatchFlow, ErrorsThenUsageTextInOrder)
{
    // One mistake can bring several messages: a rejected size or count also leaves the run without
    // a limit, so NO_LIMIT follows it. The overlong name is the exception: three names are given
    // there too, yet only NAME_TOO_LONG is expected before the usage text.
    const FlowCase cases[] = {
        {"batch alone", {"/X"}, NO_LIMIT + NO_NAMES + USAGE, 1},
        {"unknown letter", {"in", "out", "/S10/X", "/Q"},
         UNKNOWN_OPTION + unknown_options("/Q", "Q") + USAGE, 1},
        {"size zero", {"in", "out", "/S0/X"}, SIZE_ERROR + NO_LIMIT + USAGE, 1},
        {"negative count", {"in", "out", "/X", "/N-5"},
         COUNT_ERROR + UNKNOWN_OPTION + unknown_options("/N-5", "-") + NO_LIMIT + USAGE, 1},
        {"count too large", {"in", "out", "/N65537/X"}, COUNT_ERROR + NO_LIMIT + USAGE, 1},
        {"three names", {"in", "out", "extra", "/S5/X"}, TOO_MANY_NAMES + USAGE, 1},
        {"input missing", {"missing", "out", "/S5/X"},
         NOT_FOUND + reason("missing", "No such file or directory") + NO_NAMES + USAGE, 1},
        {"no output name", {"in", "/S5/X"}, NO_NAMES + USAGE, 1},
        {"long name", {std::string(4096, 'a'), "in", "out", "/S5/X"}, NAME_TOO_LONG + USAGE, 1},
    };
    for (const FlowCase &c : cases) {
        TempDir dir;
        dir.write("in", "hello");
        RunResult result = run_splynt(dir, c.arguments);
        EXPECT_EQ(result.out, BANNER) << c.name;
        EXPECT_EQ(result.err, c.expected_err) << c.name;
        EXPECT_EQ(result.status, c.status) << c.name;
        // A refused command line must leave the input as it was.
        EXPECT_EQ(dir.read("in"), "hello") << c.name;
        EXPECT_FALSE(dir.exists("out.001")) << c.name << ": the failed run left its empty output";
    }
}

// The empty first output a failed run made used to stay, and the corrected
// retry then stopped at "out.001 already exists.".
TEST(BatchFlow, FailedRunLeavesNoEmptyFirstOutputToBlockItsRetry)
{
    TempDir dir;
    dir.write("in", "hello");
    RunResult failed = run_splynt(dir, {"in", "out", "/S5/X", "/Q"});
    EXPECT_EQ(failed.err, UNKNOWN_OPTION + unknown_options("/Q", "Q") + USAGE);
    EXPECT_EQ(failed.status, 1);
    EXPECT_FALSE(dir.exists("out.001"));
    // The same directory is used again, so a leftover out.001 would stop this run. The five bytes
    // fill one piece of size 5 exactly, and no empty out.002 may follow.
    RunResult retry = run_splynt(dir, {"in", "out", "/S5/X"});
    EXPECT_EQ(retry.err, "");
    EXPECT_EQ(retry.status, 0);
    EXPECT_EQ(dir.files(), (std::map<std::string, std::string>{{"in", "hello"}, {"out.001", "hello"}}));
}

TEST(BatchFlow, AbsolutePathBesideAnOptionGroup)
{
    TempDir dir;
    dir.write("in", "0123456789");
    // Both names start with "/" just as the option group does, and must still be taken as names.
    // The ten bytes at four a piece give 4 + 4 + 2, hence three pieces.
    RunResult result = run_splynt(dir, {dir.file("in"), dir.file("part"), "/S.004/X"});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, BANNER + writing_lines(dir.file("part"), 3));
    EXPECT_EQ(dir.read("part.001"), "0123");
    EXPECT_EQ(dir.read("part.002"), "4567");
    EXPECT_EQ(dir.read("part.003"), "89");
}

TEST(BatchFlow, ManyArgumentsAndHugeNumbersAreHandled)
{
    TempDir dir;
    // 500 unknown options come before two numbers of 5000 and 3000 digits, far too long for any
    // integer type.
    std::vector<std::string> arguments(500, "/Q");
    arguments.push_back("/S" + std::string(5000, '9'));
    arguments.push_back("/N" + std::string(3000, '9'));
    RunResult result = run_splynt(dir, arguments);
    EXPECT_EQ(result.status, 1);
    // Only the end is compared, as the errors before it are many. Were standard error shorter than
    // USAGE, the subtraction would wrap and `substr` would throw, which also fails the test.
    EXPECT_EQ(result.err.substr(result.err.size() - USAGE.size()), USAGE);
}

// An argument that starts with "/" is a name when its first directory exists.
// A series in a directory still to be made used to turn into options: /D
// from "daily", error 6 and a run of unknown letters, then a piece in the
// current directory and status 0.
TEST(BatchFlow, AbsoluteNameWithAMissingDirectoryFailsAsAName)
{
    TempDir dir;
    dir.write("t.txt", "abc\n\n\n\n");
    std::string series = dir.file("backup/daily/t");
    // The case means nothing unless the name starts with the character that also starts an option.
    ASSERT_EQ(series[0], '/');
    for (bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "batch" : "interactive");
        RunResult result = run_splynt(dir, {"t.txt", series, batch ? "/S5000/X" : "/S5000"});
        EXPECT_EQ(result.out, BANNER);
        // No usage text is expected here: the name was accepted and the failure came on creating
        // its first piece.
        EXPECT_EQ(result.err, WRITE_ERROR + reason(series + ".001", "No such file or directory"));
        EXPECT_EQ(result.status, 1);
        // Also shows that no piece landed in the current directory under another name.
        EXPECT_EQ(dir.files(), (std::map<std::string, std::string>{{"t.txt", "abc\n\n\n\n"}}));
    }
}

TEST(BatchFlow, ArgumentsStartingWithASlashAreOptionsUnlessTheyNameAPath)
{
    struct SlashCase {
        const char *name;
        std::vector<std::string> options;
        std::string err = "";
    };
    // Line cuts on digits without a line end: each cut piece says so.
    const std::string cut_notes = cut_inside_note("part.001", 3) + cut_inside_note("part.002", 3);
    const SlashCase cases[] = {
        {"option groups", {"/S.004/L/X"}, cut_notes},
        {"lower case, one group", {"/s.004lx"}, cut_notes},
        {"a single component", {"/S.004", "/x"}},
        // "S.004" is a directory here, but only below the current one.
        {"a group whose first part is a directory deeper down", {"/S.004/X"}},
    };
    for (const SlashCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("in", "0123456789");
        ASSERT_EQ(mkdir(dir.file("S.004").c_str(), 0755), 0);
        std::vector<std::string> arguments = {"in", "part"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        RunResult result = run_splynt(dir, arguments);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, BANNER + writing_lines("part", 3));
        EXPECT_EQ(dir.files(), (std::map<std::string, std::string>{
                                   {"in", "0123456789"}, {"part.001", "0123"}, {"part.002", "4567"},
                                   {"part.003", "89"}}));
    }
}
