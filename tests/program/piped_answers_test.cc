#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "run_splynt.h"

using namespace std::string_literals;

// Bound on a whole run, so a dialogue that waits for ever fails instead.
static const std::string RUN_LIMIT_SECONDS = "20";

// Runs splynt in `dir` with `answers` arriving through a pipe, not a file.
static RunResult run_with_piped_answers(const TempDir &dir, const std::vector<std::string> &arguments,
                                        const std::string &answers)
{
    std::vector<std::string> command = {RUN_LIMIT_SECONDS, "sh", "-c", "cat | exec \"$0\" \"$@\"",
                                        SPLYNT_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_program_in(dir.path(), "timeout", command, answers);
}

// The dialogue of a run without arguments for a 10-byte "in", answered
// "in", Enter, S, .004, N, N. The letter answers need no Enter, so the line
// end after S reaches the size prompt as an empty first answer, which asks
// for the line again without a new prompt.
static const std::string WHOLE_DIALOGUE = BANNER + INPUT_PROMPT + "in\n" + SERIES_PROMPT + "\n" +
                                          LIMIT_QUESTION + "S\n" + SIZE_PROMPT + "\n.004\n" +
                                          PAGE_QUESTION + "N\n" + LINE_QUESTION + "N\n";
static const std::string WRITING = writing_lines("in", 3);
static const std::map<std::string, std::string> PIECES = {
    {"in", "0123456789"}, {"in.001", "0123"}, {"in.002", "4567"}, {"in.003", "89"}};

TEST(PipedAnswers, AnyLineEndGivesTheSameRun)
{
    const std::pair<const char *, std::string> cases[] = {
        {"LF", "in\n\nS\n.004\nN\nN\n"},
        {"CR LF", "in\r\n\r\nS\r\n.004\r\nN\r\nN\r\n"},
        {"CR", "in\r\rS\r.004\rN\rN\r"},
    };
    for (const auto &[name, answers] : cases) {
        TempDir dir;
        dir.write("in", "0123456789");
        RunResult result = run_with_piped_answers(dir, {}, answers);
        EXPECT_EQ(result.out, WHOLE_DIALOGUE + WRITING) << name;
        EXPECT_EQ(result.err, "") << name;
        EXPECT_EQ(result.status, 0) << name;
        EXPECT_EQ(dir.files(), PIECES) << name;
    }
}

TEST(PipedAnswers, LetterAnswersNeedNoLineEnd)
{
    TempDir dir;
    dir.write("in", "0123456789");
    RunResult result = run_with_piped_answers(dir, {}, "in\n\nS.004\nNN");
    EXPECT_EQ(result.out, BANNER + INPUT_PROMPT + "in\n" + SERIES_PROMPT + "\n" + LIMIT_QUESTION +
                              "S\n" + SIZE_PROMPT + ".004\n" + PAGE_QUESTION + "N\n" +
                              LINE_QUESTION + "N\n" + WRITING);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(dir.files(), PIECES);
}

// Standard input ends while a prompt waits: the answer is Esc.
TEST(PipedAnswers, EndOfInputAtEachPromptAbandonsTheRun)
{
    struct EndCase {
        const char *prompt;
        std::string answers;
        std::string out;
        std::map<std::string, std::string> files;
    };
    const std::map<std::string, std::string> only_input = {{"in", "0123456789"}};
    // The empty first output of an abandoned run is removed again.
    const std::map<std::string, std::string> &first_output = only_input;
    const EndCase cases[] = {
        {"input name", "", BANNER + INPUT_PROMPT, only_input},
        {"input name, half typed", "i", BANNER + INPUT_PROMPT + "i", only_input},
        {"series name", "in\n", BANNER + INPUT_PROMPT + "in\n" + SERIES_PROMPT, only_input},
        {"limit question", "in\n\n",
         BANNER + INPUT_PROMPT + "in\n" + SERIES_PROMPT + "\n" + LIMIT_QUESTION + "\x1b\n",
         first_output},
        {"size prompt", "in\n\nS\n",
         BANNER + INPUT_PROMPT + "in\n" + SERIES_PROMPT + "\n" + LIMIT_QUESTION + "S\n" +
             SIZE_PROMPT + "\n",
         first_output},
        {"page question", "in\n\nS\n.004\n",
         WHOLE_DIALOGUE.substr(0, WHOLE_DIALOGUE.find(PAGE_QUESTION)) + PAGE_QUESTION + "\x1b\n",
         first_output},
        {"line question", "in\n\nS\n.004\nN\n",
         WHOLE_DIALOGUE.substr(0, WHOLE_DIALOGUE.find(LINE_QUESTION)) + LINE_QUESTION + "\x1b\n",
         first_output},
    };
    for (const EndCase &c : cases) {
        TempDir dir;
        dir.write("in", "0123456789");
        RunResult result = run_with_piped_answers(dir, {}, c.answers);
        EXPECT_EQ(result.out, c.out) << c.prompt;
        EXPECT_EQ(result.err, USAGE) << c.prompt;
        EXPECT_EQ(result.status, 1) << c.prompt;
        EXPECT_EQ(dir.files(), c.files) << c.prompt;
    }
}

TEST(PipedAnswers, EscAnswerAbandonsTheRunLikeTheEndOfInput)
{
    TempDir dir;
    dir.write("in", "0123456789");
    RunResult result = run_with_piped_answers(dir, {}, "in\n\x1b\nS\n");
    EXPECT_EQ(result.out, BANNER + INPUT_PROMPT + "in\n" + SERIES_PROMPT);
    EXPECT_EQ(result.err, USAGE);
    EXPECT_EQ(result.status, 1);
}

// A zero byte in a typed name used to reach the file system as the end of
// the name while the series went on counting the whole text: every later
// piece found the first one "existing" and an answer Y deleted it.
TEST(PipedAnswers, ZeroByteEndsATypedSeriesName)
{
    TempDir dir;
    dir.write("in", "0123456789");
    RunResult result = run_with_piped_answers(dir, {}, "in\nab\0cd\nS.004\nNNYY"s);
    EXPECT_EQ(result.out, BANNER + INPUT_PROMPT + "in\n" + SERIES_PROMPT + "ab\0cd\n"s +
                              LIMIT_QUESTION + "S\n" + SIZE_PROMPT + ".004\n" + PAGE_QUESTION +
                              "N\n" + LINE_QUESTION + "N\n" + writing_lines("ab", 3));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    const std::map<std::string, std::string> pieces = {
        {"in", "0123456789"}, {"ab.001", "0123"}, {"ab.002", "4567"}, {"ab.003", "89"}};
    EXPECT_EQ(dir.files(), pieces);
}

// Redirected, the disk prompt is not erased: it stays in the output.
TEST(PipedAnswers, DiskPauseTakesAnyPipedKeyAndKeepsItsPrompt)
{
    TempDir dir;
    dir.write("in", "0123456789");
    FirstPause first = first_pause_in(dir.path(), ".");
    RunResult result = run_with_piped_answers(dir, {"in", "./part", "/F/S.004/X"}, "a" + first.key + "\n ");
    EXPECT_EQ(result.out, BANNER + insert_disk("./part.001") + first.out + writing("./part.001") +
                              insert_disk("./part.002") + writing("./part.002") +
                              insert_disk("./part.003") + writing("./part.003"));
    EXPECT_EQ(result.err, first.err);
    EXPECT_EQ(result.status, 0);
    const std::map<std::string, std::string> pieces = {
        {"in", "0123456789"}, {"part.001", "0123"}, {"part.002", "4567"}, {"part.003", "89"}};
    EXPECT_EQ(dir.files(), pieces);
}

TEST(PipedAnswers, EscOrEndOfInputAtTheDiskPauseAbandonsTheRun)
{
    for (const std::string answers : {"a\x1b", "a"}) {
        TempDir dir;
        dir.write("in", "0123456789");
        FirstPause first = first_pause_in(dir.path(), ".");
        RunResult result = run_with_piped_answers(dir, {"in", "./part", "/F/S.004/X"},
                                                  answers.substr(0, 1) + first.key + answers.substr(1));
        EXPECT_EQ(result.out, BANNER + insert_disk("./part.001") + first.out + writing("./part.001") +
                                  insert_disk("./part.002"));
        EXPECT_EQ(result.err, first.err + USAGE);
        EXPECT_EQ(result.status, 1);
        // The finished piece stays whole; the next was never created.
        const std::map<std::string, std::string> pieces = {{"in", "0123456789"},
                                                           {"part.001", "0123"}};
        EXPECT_EQ(dir.files(), pieces);
    }
}
