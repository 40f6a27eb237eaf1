// The console streams at their edges: closed at start, pipes that must see
// each question before its answer, and a standard output that fails.
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <string>

#include "pipe_run.h"
#include "run_splynt.h"

static std::string closed_names(const ChildLimits &limits)
{
    std::string names;
    names += limits.close_stdin ? "0" : "";
    names += limits.close_stdout ? "1" : "";
    names += limits.close_stderr ? "2" : "";
    return names.empty() ? "none closed" : names + " closed";
}

// A closed descriptor used to be taken by the input or a piece, so buffered
// text went into a piece and a closed standard input answered questions with
// the input's own bytes.
TEST(StandardStreams, ClosedConsoleStreamsNeverReachTheFiles)
{
    const std::string input = random_bytes(100000, 3);
    for (int closed = 0; closed < 8; ++closed) {
        ChildLimits limits;
        limits.close_stdin = closed & 1;
        limits.close_stdout = closed & 2;
        limits.close_stderr = closed & 4;
        limits.timeout_seconds = 20;
        SCOPED_TRACE(closed_names(limits));

        TempDir batch;
        batch.write("in.bin", input);
        RunResult result = run_splynt_limited(batch, {"in.bin", "part", "/S1/X"}, "", limits);
        EXPECT_EQ(result.status, 0);
        std::map<std::string, std::string> expected = pieces_of_size("part", input, 1000);
        expected["in.bin"] = input;
        EXPECT_EQ(batch.files(), expected);

        // Asked whether to write over a piece, the run finds no answer.
        TempDir asked;
        asked.write("in.txt", "yes, keep this\n");
        asked.write("part.001", "precious\n");
        result = run_splynt_limited(asked, {"in.txt", "part"}, "", limits);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(asked.files(), (std::map<std::string, std::string>{
                                     {"in.txt", "yes, keep this\n"}, {"part.001", "precious\n"}}));

        // The disk pause waits for a key that never comes.
        TempDir paused;
        paused.write("in.txt", "yes, keep this\n");
        result = run_splynt_limited(paused, {"in.txt", "./part", "/F/X"}, "", limits);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(paused.files(), (std::map<std::string, std::string>{{"in.txt", "yes, keep this\n"}}));
    }
}

TEST(StandardStreams, ClosedStandardInputAnswersEveryQuestionWithEsc)
{
    TempDir dir;
    dir.write("in.txt", "yes, keep this\n");
    dir.write("part.001", "precious\n");
    ChildLimits limits;
    limits.close_stdin = true;
    RunResult result = run_splynt_limited(dir, {"in.txt", "part"}, "", limits);
    EXPECT_EQ(result.out, BANNER + OVERWRITE_QUESTION + "\x1b\n");
    EXPECT_EQ(result.err, already_exists("part.001") + USAGE);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(dir.read("part.001"), "precious\n");
}

// A question in a pipe used to wait in the 512-byte buffer until after its
// answer was read, so a caller waiting for it hung.
TEST(StandardStreams, EachQuestionReachesAPipeBeforeItsAnswerIsRead)
{
    TempDir dir;
    dir.write("in.bin", random_bytes(2500));
    PipeRun run(dir, {"in.bin", "p"});
    ASSERT_TRUE(run.wait_for(LIMIT_QUESTION)) << run.output();
    run.type("S");
    ASSERT_TRUE(run.wait_for(SIZE_PROMPT)) << run.output();
    run.type("1\n");
    ASSERT_TRUE(run.wait_for(PAGE_QUESTION)) << run.output();
    run.type("N");
    ASSERT_TRUE(run.wait_for(LINE_QUESTION)) << run.output();
    run.type("N");
    RunResult result = run.finish();
    EXPECT_EQ(result.out, BANNER + LIMIT_QUESTION + "S\n" + SIZE_PROMPT + "1\n" + PAGE_QUESTION +
                              "N\n" + LINE_QUESTION + "N\n" + writing_lines("p", 3));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// With both streams in one pipe, the banner used to come after the messages.
TEST(StandardStreams, MergedStreamsKeepTheirOrder)
{
    TempDir dir;
    dir.write("in", "0123456789");
    ChildLimits limits;
    limits.stderr_to_stdout = true;
    RunResult result = run_splynt_limited(dir, {"missing", "out", "/S.004", "/Q"}, "in\n", limits);
    EXPECT_EQ(result.out, BANNER + UNKNOWN_OPTION + unknown_options("/Q", "Q") + NOT_FOUND +
                              reason("missing", "No such file or directory") + INPUT_PROMPT + "in\n" +
                              writing_lines("out", 3));
    EXPECT_EQ(result.status, 0);
}

// Every "Writing" line went to a full disk and the run still ended with 0.
TEST(StandardStreams, FailedStandardOutputKeepsThePiecesAndEndsWithStatusOne)
{
    TempDir dir;
    std::string input = random_bytes(5000);
    dir.write("in.bin", input);
    ChildLimits limits;
    limits.stdout_file = "/dev/full";
    RunResult result = run_splynt_limited(dir, {"in.bin", "p", "/S1/X"}, "", limits);
    EXPECT_EQ(result.err, "splynt: standard output: No space left on device\n");
    EXPECT_EQ(result.status, 1);
    std::map<std::string, std::string> expected = pieces_of_size("p", input, 1000);
    expected["in.bin"] = input;
    EXPECT_EQ(dir.files(), expected);
}

// A closed pipe on standard output ends the run as it ends any filter, once
// the text goes out (here at the end); when the caller ignores SIGPIPE the
// write fails instead, and the status says so.
TEST(StandardStreams, ClosedPipeOnStandardOutputEndsTheRunOrItsStatus)
{
    for (bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE at its default");
        TempDir dir;
        std::string input = random_bytes(5000);
        dir.write("in.bin", input);
        ChildLimits limits;
        limits.stdout_to_closed_pipe = true;
        limits.ignore_sigpipe = ignored;
        RunResult result = run_splynt_limited(dir, {"in.bin", "p", "/S1/X"}, "", limits);
        EXPECT_EQ(result.err, ignored ? "splynt: standard output: Broken pipe\n" : "");
        EXPECT_EQ(result.status, ignored ? 1 : 128 + SIGPIPE);
        std::map<std::string, std::string> expected = pieces_of_size("p", input, 1000);
        expected["in.bin"] = input;
        EXPECT_EQ(dir.files(), expected);
    }
}

// A signal that ends the run writes out what the standard-output buffer
// holds first, so a log names every output that was begun.
TEST(StandardStreams, ALogEndedByASignalNamesEveryOutputBegun)
{
    TempDir dir;
    PipeRun run(dir, {"-", "p", "/S31.744/X"});
    std::string input = random_bytes(3 * 31744, 62);
    run.type(input);
    // The third piece is whole once the read of a fourth block waits.
    ASSERT_TRUE(wait_until([&] { return dir.read("p.003").size() == 31744; }));
    run.send_signal(SIGTERM);
    RunResult result = run.finish();
    EXPECT_EQ(result.out, BANNER + writing_lines("p", 3));
    EXPECT_EQ(result.status, 128 + SIGTERM);
    EXPECT_EQ(dir.files(), pieces_of_size("p", input, 31744));
}

// A line cut reads a pipe ahead only as far as its writer has written: the
// pieces whose bytes have all come are whole while the writer is still
// there, silent.
TEST(StandardStreams, ALineCutOfAPipeWritesEveryPieceWhoseBytesHaveCome)
{
    TempDir dir;
    PipeRun run(dir, {"-", "p", "/S30/L/X"});
    std::string input = text_lines(100000, 63);
    run.type(input);
    std::size_t first = input.rfind('\n', 29999) + 1;
    std::size_t second = input.rfind('\n', first + 29999) + 1;
    std::size_t third = input.rfind('\n', second + 29999) + 1;
    // The fourth piece begins, and waits for more input or its end.
    ASSERT_TRUE(wait_until([&] { return dir.files().count("p.004") == 1; }));
    EXPECT_EQ(dir.read("p.001"), input.substr(0, first));
    EXPECT_EQ(dir.read("p.002"), input.substr(first, second - first));
    EXPECT_EQ(dir.read("p.003"), input.substr(second, third - second));
    RunResult result = run.finish();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, BANNER + writing_lines("p", 4));
    EXPECT_EQ(dir.read("p.004"), input.substr(third));
}
