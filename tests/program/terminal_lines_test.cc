// The lines only a terminal gets: the progress of a long piece, and the
// reason after a message about a file.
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

// A directory that refuses new files: read-only for an ordinary user, or,
// for root (whom permissions do not stop), a file system mounted read-only.
struct ReadOnlyPlace {
    explicit ReadOnlyPlace(const TempDir &dir) : disk(dir.file("ro"), 64 * 1024)
    {
        if (geteuid() != 0) {
            chmod(dir.file("ro").c_str(), 0555);
            reason = "Permission denied";
        } else if (disk.mounted() &&
                   mount("none", dir.file("ro").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0) {
            reason = "Read-only file system";
        }
    }
    SmallDisk disk;
    std::string reason; // empty when no such place could be made
};

TEST(TerminalLines, MessagesAboutAFileNameItAndTheReasonOnATerminal)
{
    struct ReasonCase {
        const char *name;
        std::vector<std::string> arguments;
        std::string messages; // standard error, as the terminal shows it
    };
    TempDir dir;
    dir.write("in", "0123456789");
    ReadOnlyPlace read_only(dir);
    std::vector<ReasonCase> cases = {
        {"missing directory", {"in", "nodir/p", "/S1/X"},
         WRITE_ERROR + "splynt: nodir/p.001: No such file or directory\n"},
        {"missing input", {"missing", "p", "/S1/X"},
         NOT_FOUND + "splynt: missing: No such file or directory\n" + NO_NAMES + USAGE},
        {"directory as input", {".", "p", "/S1/X"},
         NOT_FOUND + "splynt: .: not a regular file or block device\n" + NO_NAMES + USAGE},
    };
    if (!read_only.reason.empty())
        cases.push_back({"read-only directory", {"in", "ro/p", "/S1/X"},
                         WRITE_ERROR + "splynt: ro/p.001: " + read_only.reason + "\n"});
    if (geteuid() != 0) {
        dir.write("secret", "0123456789");
        chmod(dir.file("secret").c_str(), 0);
        cases.push_back({"unreadable input", {"secret", "p", "/S1/X"},
                         NOT_FOUND + "splynt: secret: Permission denied\n" + NO_NAMES + USAGE});
    }
    if (access("/sys/class/net/lo/speed", R_OK) == 0)
        cases.push_back({"input whose reads fail", {"/sys/class/net/lo/speed", "p", "/S1/X"},
                         READ_ERROR + "splynt: /sys/class/net/lo/speed: Invalid argument\n"});
    for (const ReasonCase &c : cases) {
        TerminalRun run = run_on_terminal(dir, c.arguments, {});
        EXPECT_EQ(run.problem, "") << c.name << "\n" << run.transcript;
        EXPECT_EQ(run.transcript, as_on_terminal(BANNER + c.messages)) << c.name;
        EXPECT_EQ(run.status, 1) << c.name;
        // Redirected, the messages are as they always were.
        RunResult piped = run_splynt(dir, c.arguments);
        std::string plain = std::regex_replace(c.messages, std::regex("splynt: [^\n]*\n"), "");
        EXPECT_EQ(piped.err, plain) << c.name;
    }
}
