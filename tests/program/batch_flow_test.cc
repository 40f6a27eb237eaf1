#include <gtest/gtest.h>

#include "run_splynt.h"

// One whole-program case: arguments, piped answers, and what must come out.
struct FlowCase {
    const char *name;
    std::vector<std::string> arguments;
    std::string expected_err;
    int status;
};

TEST(BatchFlow, ErrorsThenUsageTextInOrder)
{
    const FlowCase cases[] = {
        {"batch alone", {"/X"}, NO_LIMIT + NO_NAMES + USAGE, 1},
        {"unknown letter", {"in", "out", "/S10/X/Q"}, UNKNOWN_OPTION + USAGE, 1},
        {"size zero", {"in", "out", "/S0/X"}, SIZE_ERROR + NO_LIMIT + USAGE, 1},
        {"negative count", {"in", "out", "/N-5/X"},
         COUNT_ERROR + UNKNOWN_OPTION + NO_LIMIT + USAGE, 1},
        {"count too large", {"in", "out", "/N65537/X"}, COUNT_ERROR + NO_LIMIT + USAGE, 1},
        {"three names", {"in", "out", "extra", "/S5/X"}, TOO_MANY_NAMES + USAGE, 1},
        {"input missing", {"missing", "out", "/S5/X"}, NOT_FOUND + NO_NAMES + USAGE, 1},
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
        EXPECT_EQ(dir.read("in"), "hello") << c.name;
    }
}

TEST(BatchFlow, FailedChecksLeaveTheEmptyFirstOutput)
{
    TempDir dir;
    dir.write("in", "hello");
    RunResult result = run_splynt(dir, {"in", "out", "/X/Q"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(dir.exists("out.001"));
    EXPECT_EQ(dir.read("out.001"), "");
}

TEST(BatchFlow, AbsolutePathBesideAnOptionGroup)
{
    TempDir dir;
    dir.write("in", "0123456789");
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
    std::vector<std::string> arguments(500, "/Q");
    arguments.push_back("/S" + std::string(5000, '9'));
    arguments.push_back("/N" + std::string(3000, '9'));
    RunResult result = run_splynt(dir, arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.substr(result.err.size() - USAGE.size()), USAGE);
}
