// "--help", "--version", and "-": standard input as the input, read as a
// stream with the same block rules as a named file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "run_on_terminal.h"
#include "run_splynt.h"

static const std::string HELP =
    USAGE.substr(0, USAGE.size() - 2) + "\n" + "See man splynt for the whole manual.\n";
static const std::string COUNT_NEEDS_LENGTH = "The number of files needs an input of known length\a\n";

TEST(StandardInput, HelpAndVersionAnswerAloneAndAreNamesOtherwise)
{
    struct HelpCase {
        std::vector<std::string> arguments;
        std::string out, err;
        int status;
    };
    const HelpCase cases[] = {
        {{"--help"}, HELP, "", 0},
        {{"/?"}, HELP, "", 0},
        {{"--version"}, "splynt " SPLYNT_VERSION_TEXT "\n", "", 0},
        {{"/?", "/X"}, BANNER,
         UNKNOWN_OPTION + unknown_options("/?", "?") + NO_LIMIT + NO_NAMES + USAGE, 1},
        {{"--help", "out", "/S.004/X"}, BANNER + writing_lines("out", 3), "", 0},
        {{"-h", "out", "/S1/X"}, BANNER,
         NOT_FOUND + reason("-h", "No such file or directory") + NO_NAMES + USAGE, 1},
        {{"-V", "out", "/S1/X"}, BANNER,
         NOT_FOUND + reason("-V", "No such file or directory") + reason("-V", "options begin with /, as in /V") +
             NO_NAMES + USAGE,
         1},
        {{"./--help", "out", "/S.004/X"}, BANNER + writing_lines("out", 3), "", 0},
    };
    for (const HelpCase &c : cases) {
        SCOPED_TRACE(c.arguments[0] + (c.arguments.size() > 1 ? " with more" : ""));
        TempDir dir;
        dir.write("--help", "0123456789");
        RunResult result = run_splynt(dir, c.arguments);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, c.status);
    }
}

// The answer used to be lost into a full disk with status 0.
TEST(StandardInput, HelpAndVersionThatCannotBeWrittenEndWithStatusOne)
{
    for (const char *argument : {"--help", "/?", "--version"}) {
        TempDir dir;
        ChildLimits limits;
        limits.stdout_file = "/dev/full";
        RunResult result = run_splynt_limited(dir, {argument}, "", limits);
        EXPECT_EQ(result.err, reason("standard output", "No space left on device")) << argument;
        EXPECT_EQ(result.status, 1) << argument;
    }
}

// A named input's standard error as a stream's reads: a stream has no
// count of the bytes after the mark to give, only that there are some.
static std::string as_from_a_stream(std::string err)
{
    const std::string after = " bytes after it are not in it.";
    for (std::size_t end; (end = err.find(after)) != std::string::npos;) {
        std::size_t start = err.rfind(": the ", end);
        err.replace(start, end + after.size() - start, ": the rest of the input is not in it.");
    }
    return err;
}

// The same bytes, named and through a pipe: every output, every line and
// the status are the same, across block and window boundaries and in every
// mode, whether the writer sends them at once or in small uneven writes.
TEST(StandardInput, PipedInputGivesThePiecesOfTheSameBytesAsANamedFile)
{
    struct StreamCase {
        const char *name;
        std::string bytes;
    };
    std::string trailing = text_lines(40000, 21) + std::string(3000, 'z');
    std::string marked = random_bytes(70000, 22);
    marked[65000] = '\x1a';
    const StreamCase inputs[] = {
        {"empty", ""},
        {"one byte", "x"},
        {"a block less one", text_lines(31743, 23)},
        {"one block", text_lines(31744, 24)},
        {"a block and one", text_lines(31745, 25)},
        {"text of several blocks", text_lines(150000, 26)},
        {"binary with a mark", marked},
        {"text with a trailing run", trailing},
        {"whole blocks of one byte", std::string(63488, 'q')},
    };
    const std::vector<std::string> options = {"/S1", "/S31.744", "/S40", "/S100", "/S1/L", "/S40/L",
                                              "/S40/P", "/S9/E", "/S200/D", "/S40/L/D", "/S.9/L/E"};
    for (const StreamCase &input : inputs) {
        for (const std::string &option : options) {
            SCOPED_TRACE(std::string(input.name) + " " + option);
            TempDir named, piped;
            named.write("in", input.bytes);
            RunResult from_file = run_splynt(named, {"in", "p", option + "/X"});
            ChildLimits through_pipe;
            through_pipe.input_through_pipe = true;
            through_pipe.feed.seed = static_cast<unsigned>(input.bytes.size()) + 1;
            through_pipe.timeout_seconds = 60;
            RunResult from_pipe = run_splynt_limited(piped, {"-", "p", option + "/X"}, input.bytes,
                                                     through_pipe);
            EXPECT_EQ(from_pipe.out, from_file.out);
            EXPECT_EQ(from_pipe.err, as_from_a_stream(from_file.err));
            EXPECT_EQ(from_pipe.status, from_file.status);
            std::map<std::string, std::string> pieces = named.files();
            pieces.erase("in");
            EXPECT_TRUE(piped.files() == pieces) << piped.files().size() << " files, expected "
                                                 << pieces.size();
        }
    }
}

// A stream's line cut reads ahead what has come and writes each block's
// lines together with what the block before held back past its last line
// end: lines of many blocks, and one longer than the cut's window, give the
// pieces and notes of the same bytes in a file, whether the writer sends
// them at once or in small uneven writes.
TEST(StandardInput, LongLinesThroughAPipeGiveThePiecesOfTheFile)
{
    const std::string input =
        sparse_lines(2500000, 17000, 39) + plain_bytes(1300000, 40) + sparse_lines(600000, 5000, 41);
    TempDir named;
    named.write("in", input);
    for (const char *option : {"/S1440/L", "/S1440/P", "/S40/L"}) {
        RunResult from_file = run_splynt(named, {"in", "p", std::string(option) + "/X"});
        std::map<std::string, std::string> pieces = named.files();
        pieces.erase("in");
        for (unsigned seed : {0U, 43U}) {
            SCOPED_TRACE(std::string(option) + " seed " + std::to_string(seed));
            TempDir piped;
            ChildLimits through_pipe;
            through_pipe.input_through_pipe = true;
            through_pipe.feed.seed = seed;
            through_pipe.timeout_seconds = 60;
            RunResult from_pipe =
                run_splynt_limited(piped, {"-", "p", std::string(option) + "/X"}, input, through_pipe);
            EXPECT_EQ(from_pipe.out, from_file.out);
            EXPECT_EQ(from_pipe.err, from_file.err);
            EXPECT_EQ(from_pipe.status, 0);
            EXPECT_TRUE(piped.files() == pieces) << piped.files().size() << " files, expected "
                                                 << pieces.size();
        }
        for (const auto &[name, bytes] : pieces)
            std::remove(named.file(name).c_str());
    }
}

// A writer that stays silent a while, or closes in the middle of a block,
// only decides where the input ends; nothing waits on a clock.
TEST(StandardInput, SilentAndClosingWritersEndTheInputWhereTheyStop)
{
    TempDir dir;
    std::string input = random_bytes(100000, 31);
    ChildLimits limits;
    limits.input_through_pipe = true;
    limits.feed.pauses = {{40000, 1500}, {70001, 300}};
    limits.timeout_seconds = 60;
    RunResult result = run_splynt_limited(dir, {"-", "p", "/S30/X"}, input, limits);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, BANNER + writing_lines("p", 4));
    EXPECT_EQ(dir.files(), pieces_of_size("p", input, 30000));
}

// Standard input redirected from a file is read as a stream too, so it has
// no length for a number of files; /dev/null is an empty stream.
TEST(StandardInput, RedirectedFilesAreStreamsAndANumberOfFilesNeedsALength)
{
    struct RedirectCase {
        const char *name;
        std::string input;
        std::vector<std::string> arguments;
        std::string out, err;
        int status;
        std::map<std::string, std::string> files;
    };
    const RedirectCase cases[] = {
        {"a size", "0123456789", {"-", "p", "/S.004/X"}, BANNER + writing_lines("p", 3), "", 0,
         {{"p.001", "0123"}, {"p.002", "4567"}, {"p.003", "89"}}},
        {"an empty input", "", {"-", "p", "/S.004/X"}, BANNER + writing("p.001"), "", 0,
         {{"p.001", ""}}},
        {"a number of files", "0123456789", {"-", "p", "/N3/X"}, BANNER, COUNT_NEEDS_LENGTH + USAGE, 1,
         {}},
        {"a size beside the number wins", "0123456789", {"-", "p", "/N3/S.005/X"},
         BANNER + writing_lines("p", 2), "", 0, {{"p.001", "01234"}, {"p.002", "56789"}}},
        {"a series named -", "0123456789", {"in", "-", "/S.004/X"}, BANNER + writing_lines("-", 3), "",
         0, {{"in", "0123456789"}, {"-.001", "0123"}, {"-.002", "4567"}, {"-.003", "89"}}},
    };
    for (const RedirectCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.arguments[0] == "in")
            dir.write("in", c.input);
        RunResult result = run_splynt(dir, c.arguments, c.input);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(dir.files(), c.files);
    }
}

// With no controlling terminal there is nobody to answer: every key is Esc.
TEST(StandardInput, WithoutATerminalEveryQuestionIsAnsweredByEsc)
{
    TempDir dir;
    ChildLimits limits;
    limits.no_terminal = true;
    limits.timeout_seconds = 20;
    RunResult result = run_splynt_limited(dir, {"-", "p"}, "0123456789", limits);
    EXPECT_EQ(result.out, BANNER + LIMIT_QUESTION + "\x1b\n");
    EXPECT_EQ(result.err, USAGE);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(dir.files(), (std::map<std::string, std::string>{}));
}

// Data from a pipe, keys from the terminal: the questions are answered there.
TEST(StandardInput, KeysComeFromTheTerminalWhileTheDataComesDownAPipe)
{
    struct DialogueCase {
        const char *name;
        std::vector<std::string> arguments;
        std::vector<TerminalStep> steps;
        std::string transcript;
        int status;
        std::map<std::string, std::string> files;
    };
    const std::map<std::string, std::string> pieces = {
        {"p.001", "0123"}, {"p.002", "4567"}, {"p.003", "89"}};
    const DialogueCase cases[] = {
        {"series and finishing questions", {"-"},
         {{SERIES_PROMPT, "p\r"}, {LIMIT_QUESTION, "s"}, {SIZE_PROMPT, ".004\r"},
          {PAGE_QUESTION, "n"}, {LINE_QUESTION, "n"}},
         BANNER + SERIES_PROMPT + "p\n" + LIMIT_QUESTION + "S\n" + SIZE_PROMPT + ".004\n" +
             PAGE_QUESTION + "N\n" + LINE_QUESTION + "N\n" + writing_lines("p", 3),
         0, pieces},
        {"a number of files, then a size", {"-", "p"},
         {{LIMIT_QUESTION, "n"}, {COUNT_PROMPT, "3\r"}, {LIMIT_QUESTION, "s"}, {SIZE_PROMPT, ".004\r"},
          {PAGE_QUESTION, "n"}, {LINE_QUESTION, "n"}},
         BANNER + LIMIT_QUESTION + "N\n" + COUNT_PROMPT + "3\n" + COUNT_NEEDS_LENGTH +
             LIMIT_QUESTION + "S\n" + SIZE_PROMPT + ".004\n" + PAGE_QUESTION + "N\n" +
             LINE_QUESTION + "N\n" + writing_lines("p", 3),
         0, pieces},
        {"an empty series name has no input name to take", {"-"}, {{SERIES_PROMPT, "\r"}},
         BANNER + SERIES_PROMPT + "\n", 1, {}},
    };
    for (const DialogueCase &c : cases) {
        TempDir dir;
        StreamFeed data;
        data.bytes = "0123456789";
        TerminalRun run = run_on_terminal(dir, c.arguments, c.steps, {}, &data);
        EXPECT_EQ(run.problem, "") << c.name << "\n" << run.transcript;
        EXPECT_EQ(run.transcript, as_on_terminal(c.transcript)) << c.name;
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(dir.files(), c.files) << c.name;
        EXPECT_TRUE(same_terminal_settings(run.before, run.after)) << c.name;
    }
}

// Keys and data cannot share one terminal.
TEST(StandardInput, TerminalAsStandardInputIsRefused)
{
    TempDir dir;
    TerminalRun run = run_on_terminal(dir, {"-", "p", "/S1/X"}, {});
    EXPECT_EQ(run.problem, "") << run.transcript;
    EXPECT_EQ(run.transcript, as_on_terminal(BANNER + NOT_FOUND +
                                             "splynt: standard input: is a terminal\n" + NO_NAMES +
                                             USAGE));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(dir.files(), (std::map<std::string, std::string>{}));
}

// Writes `bytes` to `fd` in writes of `step` bytes, then closes it.
static void write_in_steps(int fd, const std::string &bytes, std::size_t step)
{
    for (std::size_t done = 0; done < bytes.size(); done += step)
        if (write(fd, bytes.data() + done, std::min(step, bytes.size() - done)) < 0)
            break;
    close(fd);
}

// Runs splynt with `arguments` in `dir`, reading the descriptor `in` as its
// standard input while a thread writes `bytes` to `writer` in 1000-byte steps.
static RunResult run_fed_through(const TempDir &dir, const std::vector<std::string> &arguments,
                                 int in, int writer, const std::string &bytes)
{
    ChildLimits limits;
    limits.input_fd = in;
    limits.timeout_seconds = 30;
    std::thread feeder(write_in_steps, writer, bytes, 1000);
    RunResult result = run_splynt_limited(dir, arguments, "", limits);
    close(in);
    feeder.join();
    return result;
}

// The message of error 4 for standard input, with its reason where one shows.
static std::string without_reason(std::string err, const std::string &reason)
{
    std::string line = "splynt: standard input: " + reason + "\n";
    std::size_t at = err.find(line);
    return at == std::string::npos ? err : err.erase(at, line.size());
}

// A pipe in packet mode gives a packet to each read and drops what a short
// request leaves of it: every byte must still reach the pieces, in order.
TEST(StandardInput, APipeInPacketModeKeepsEveryByte)
{
    std::string input = text_lines(100000, 41);
    for (const char *option : {"/S7/X", "/S7/L/X", "/S31.744/X", "/S40/D/X"}) {
        SCOPED_TRACE(option);
        TempDir named, piped;
        named.write("in", input);
        RunResult from_file = run_splynt(named, {"in", "p", option});
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_DIRECT | O_CLOEXEC), 0);
        RunResult from_pipe = run_fed_through(piped, {"-", "p", option}, ends[0], ends[1], input);
        EXPECT_EQ(from_pipe.err, from_file.err);
        EXPECT_EQ(from_pipe.out, from_file.out);
        EXPECT_EQ(from_pipe.status, 0);
        std::map<std::string, std::string> pieces = named.files();
        pieces.erase("in");
        EXPECT_TRUE(piped.files() == pieces) << piped.files().size() << " files";
    }
}

// Only a byte stream keeps every byte in order; a datagram socket would also
// never end. A closed standard input is no empty input.
TEST(StandardInput, SocketsOfPacketsAndAClosedStandardInputAreRefused)
{
    for (int type : {SOCK_SEQPACKET, SOCK_DGRAM}) {
        SCOPED_TRACE(type == SOCK_DGRAM ? "datagrams" : "sequenced packets");
        TempDir dir;
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, ends), 0);
        RunResult result = run_fed_through(dir, {"-", "p", "/S7/X"}, ends[0], ends[1],
                                           text_lines(10000, 42));
        EXPECT_EQ(result.out, BANNER);
        EXPECT_EQ(without_reason(result.err, "not a byte stream"), NOT_FOUND + NO_NAMES + USAGE);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(dir.files(), (std::map<std::string, std::string>{}));
    }
    TempDir dir;
    ChildLimits closed;
    closed.close_stdin = true;
    RunResult result = run_splynt_limited(dir, {"-", "p", "/S7/X"}, "", closed);
    EXPECT_EQ(result.out, BANNER);
    EXPECT_EQ(without_reason(result.err, "standard input is closed"), NOT_FOUND + NO_NAMES + USAGE);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(dir.files(), (std::map<std::string, std::string>{}));
}
