// The lines only a terminal gets, the progress of a long piece, and the
// reason after a message about a file, which every standard error gets.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "run_on_terminal.h"
#include "run_splynt.h"
#include "small_disk.h"

// A stream whose writer pauses, so that each 60 K piece takes over a second.
// Each pause begins once splynt has read the bytes before it, so a slow
// start on a loaded machine cannot swallow it.
static StreamFeed slow_feed(const std::string &bytes)
{
    StreamFeed feed;
    feed.bytes = bytes;
    feed.pauses = {{40000, 1300}, {80000, 1300}};
    return feed;
}

TEST(TerminalLines, LongPieceShowsItsProgressAndErasesItBeforeTheNextLine)
{
    TempDir dir;
    std::string input = random_bytes(100000, 41);
    StreamFeed feed = slow_feed(input);
    TerminalRun run = run_on_terminal(dir, {"-", "p", "/S60/X"}, {}, {}, &feed);
    EXPECT_EQ(run.problem, "") << run.transcript;
    EXPECT_EQ(run.status, 0);
    // The line stands below "Writing p.001", is rewritten in place, and is
    // wiped off its row before the next line comes.
    const std::regex screen(
        "SPLYNT Ver\\. 2\\.52\r\n\r\nWriting p\\.001\r\n"
        "(\r[0-9.]+ KB of 60\\.0 KB, [0-9.]+ [KM]?B/s\x1b\\[K)+\r\x1b\\[K"
        "Writing p\\.002\r\n"
        "(\r[0-9.]+ KB of 60\\.0 KB, [0-9.]+ [KM]?B/s\x1b\\[K)*(\r\x1b\\[K)?");
    EXPECT_TRUE(std::regex_match(run.transcript, screen)) << run.transcript;
    EXPECT_EQ(dir.files(), (std::map<std::string, std::string>{{"p.001", input.substr(0, 60000)},
                                                               {"p.002", input.substr(60000)}}));
}

// On a terminal the bytes move in steps of some megabytes, so that the
// progress can be shown: each step must begin where the one before ended,
// in the split and in the join.
TEST(TerminalLines, PiecesLongerThanAStepMoveWholeOnATerminal)
{
    TempDir dir;
    std::string input = random_bytes(9020000, 42);
    dir.write("in", input);
    TerminalRun split = run_on_terminal(dir, {"in", "p", "/S9000/X"}, {});
    EXPECT_EQ(split.problem, "") << split.transcript;
    EXPECT_EQ(split.status, 0);
    EXPECT_TRUE(dir.read("p.001") == input.substr(0, 9000000));
    EXPECT_TRUE(dir.read("p.002") == input.substr(9000000));
    TerminalRun join = run_on_terminal(dir, {"/J", "p.001", "out", "/X"}, {});
    EXPECT_EQ(join.problem, "") << join.transcript;
    EXPECT_EQ(join.status, 0);
    EXPECT_TRUE(dir.read("out") == input);
}

TEST(TerminalLines, RedirectedOutputHoldsNoProgress)
{
    TempDir dir;
    std::string input = random_bytes(100000, 41);
    ChildLimits limits;
    limits.input_through_pipe = true;
    limits.feed = slow_feed(input);
    limits.timeout_seconds = 60;
    RunResult result = run_splynt_limited(dir, {"-", "p", "/S60/X"}, input, limits);
    EXPECT_EQ(result.out, BANNER + writing_lines("p", 2));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

struct ReasonCase {
    const char *name;
    std::vector<std::string> arguments;
    std::string messages; // standard error, as the terminal shows it
};

// The reason follows the message whatever standard error is: a terminal,
// or the pipe of a log.
static void expect_reasons(const TempDir &dir, const std::vector<ReasonCase> &cases)
{
    for (const ReasonCase &c : cases) {
        TerminalRun run = run_on_terminal(dir, c.arguments, {});
        EXPECT_EQ(run.problem, "") << c.name << "\n" << run.transcript;
        EXPECT_EQ(run.transcript, as_on_terminal(BANNER + c.messages)) << c.name;
        EXPECT_EQ(run.status, 1) << c.name;
        RunResult piped = run_splynt(dir, c.arguments);
        EXPECT_EQ(piped.err, c.messages) << c.name;
    }
}

TEST(TerminalLines, MessagesAboutAFileNameItAndTheReason)
{
    TempDir dir;
    dir.write("in", "0123456789");
    std::vector<ReasonCase> cases = {
        {"missing directory", {"in", "nodir/p", "/S1/X"},
         WRITE_ERROR + "splynt: nodir/p.001: No such file or directory\n"},
        {"missing input", {"missing", "p", "/S1/X"},
         NOT_FOUND + "splynt: missing: No such file or directory\n" + NO_NAMES + USAGE},
        {"directory as input", {".", "p", "/S1/X"},
         NOT_FOUND + "splynt: .: not a regular file or block device\n" + NO_NAMES + USAGE},
    };
    if (access("/sys/class/net/lo/speed", R_OK) == 0)
        cases.push_back({"input whose reads fail", {"/sys/class/net/lo/speed", "p", "/S1/X"},
                         READ_ERROR + "splynt: /sys/class/net/lo/speed: Invalid argument\n"});
    expect_reasons(dir, cases);
}

// Root is not stopped by permissions: a file system mounted read-only is.
TEST(TerminalLines, ReadOnlyFileSystemIsTheReasonForRoot)
{
    TempDir dir;
    dir.write("in", "0123456789");
    SmallDisk disk(dir.file("ro"), 64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skip_reason();
    ASSERT_EQ(mount("none", dir.file("ro").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    expect_reasons(dir, {{"read-only directory", {"in", "ro/p", "/S1/X"},
                          WRITE_ERROR + "splynt: ro/p.001: Read-only file system\n"}});
}

TEST(TerminalLines, PermissionDeniedIsTheReasonForAnOrdinaryUser)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads and writes past permissions; run as an ordinary user";
    TempDir dir;
    dir.write("in", "0123456789");
    dir.write("secret", "0123456789");
    chmod(dir.file("secret").c_str(), 0);
    mkdir(dir.file("ro").c_str(), 0555);
    expect_reasons(dir, {{"read-only directory", {"in", "ro/p", "/S1/X"},
                          WRITE_ERROR + "splynt: ro/p.001: Permission denied\n"},
                         {"unreadable input", {"secret", "p", "/S1/X"},
                          NOT_FOUND + "splynt: secret: Permission denied\n" + NO_NAMES + USAGE}});
}
