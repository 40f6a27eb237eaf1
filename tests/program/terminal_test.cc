#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <map>
#include <string>

#include "run_on_terminal.h"

// A run without arguments for a 10-byte "in", answered at a keyboard.
static const std::string WHOLE_DIALOGUE =
    BANNER + INPUT_PROMPT + "in\n" + SERIES_PROMPT + "\n" + LIMIT_QUESTION + "S\n" + SIZE_PROMPT +
    ".004\n" + PAGE_QUESTION + "N\n" + LINE_QUESTION + "N\n" + writing_lines("in", 3);
static const std::map<std::string, std::string> PIECES = {
    {"in", "0123456789"}, {"in.001", "0123"}, {"in.002", "4567"}, {"in.003", "89"}};

// Pauses before each of three pieces: /S after /F keeps the pause, not the fit.
static const std::vector<std::string> PAUSED_RUN = {"in", "./part", "/F/S.004/X"};

static void expect_settings_kept(const TerminalRun &run)
{
    EXPECT_TRUE(same_terminal_settings(run.before, run.after))
        << "local flags " << std::hex << run.before.c_lflag << " became " << run.after.c_lflag
        << ", input flags " << run.before.c_iflag << " became " << run.after.c_iflag;
}

// Each key is typed once splynt waits for it, so an echo from the terminal
// itself would show up as a second copy.
TEST(Terminal, TypedKeysAreEchoedByTheProgramOnly)
{
    TempDir dir;
    dir.write("in", "0123456789");
    TerminalRun run = run_on_terminal(dir, {},
                                      {{INPUT_PROMPT, "i"},
                                       {"i", "n"},
                                       {"n", "\r"},
                                       {SERIES_PROMPT, "\r"},
                                       {LIMIT_QUESTION, "s"},
                                       {SIZE_PROMPT, ".004\r"},
                                       {PAGE_QUESTION, "n"},
                                       {LINE_QUESTION, "n"}});
    EXPECT_EQ(run.problem, "") << run.transcript;
    EXPECT_EQ(run.transcript, as_on_terminal(WHOLE_DIALOGUE));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.files(), PIECES);
    expect_settings_kept(run);
}

// Keys typed while splynt is still busy with the one before wait for the
// next read, as in a keyboard buffer: none is lost or echoed twice.
TEST(Terminal, KeysTypedAheadWaitForTheNextRead)
{
    TempDir dir;
    dir.write("in", "0123456789");
    TerminalRun run = run_on_terminal(dir, {}, {{INPUT_PROMPT, "in\r\rs.004\rnn"}});
    EXPECT_EQ(run.problem, "") << run.transcript;
    EXPECT_EQ(run.transcript, as_on_terminal(WHOLE_DIALOGUE));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.files(), PIECES);
    expect_settings_kept(run);
}

TEST(Terminal, EditingAndSpecialKeysAtTheLineEditor)
{
    struct KeyCase {
        const char *name;
        std::string keys;  // typed at "Input File = "
        std::string shown; // what follows the prompt, up to the next prompt
    };
    const KeyCase cases[] = {
        {"Enter is CR", "in\r", "in\n" + SERIES_PROMPT},
        {"DEL erases like Backspace", "ix\x7fn\r", "ix\b \bn\n" + SERIES_PROMPT},
        {"Backspace erases", "ix\bn\r", "ix\b \bn\n" + SERIES_PROMPT},
        {"DEL on an empty line writes nothing", "\x7f\x7fin\r", "in\n" + SERIES_PROMPT},
        {"a cursor key does nothing", "i\x1b[An\r", "in\n" + SERIES_PROMPT},
        {"a cursor key with a modifier does nothing", "i\x1b[1;5Cn\r", "in\n" + SERIES_PROMPT},
        {"a function key does nothing", "i\x1bOPn\r", "in\n" + SERIES_PROMPT},
        {"an editing key does nothing", "i\x1b[3~n\r", "in\n" + SERIES_PROMPT},
        {"a Linux console function key does nothing", "i\x1b[[An\r", "in\n" + SERIES_PROMPT},
        {"a function key with a modifier does nothing", "i\x1bO2Pn\r", "in\n" + SERIES_PROMPT},
        // Never the raw byte, which would move the cursor or start a sequence.
        {"a control key shows as ^ and a letter, erased whole", "i\x01\t\b\bn\r",
         "i^A^I\b\b  \b\b\b\b  \b\bn\n" + SERIES_PROMPT},
    };
    for (const KeyCase &c : cases) {
        TempDir dir;
        dir.write("in", "0123456789");
        std::string next_prompt = c.shown.substr(c.shown.rfind('\n') + 1);
        TerminalRun run = run_on_terminal(dir, {}, {{INPUT_PROMPT, c.keys}, {next_prompt, "\x1b"}});
        EXPECT_EQ(run.problem, "") << c.name << "\n" << run.transcript;
        EXPECT_EQ(run.transcript, as_on_terminal(BANNER + INPUT_PROMPT + c.shown + USAGE)) << c.name;
        EXPECT_EQ(run.status, 1) << c.name;
        expect_settings_kept(run);
    }
}

TEST(Terminal, LoneEscAbandonsTheRunWithTheUsageText)
{
    struct EscCase {
        const char *name;
        std::vector<TerminalStep> steps;
        std::string transcript;
    };
    const EscCase cases[] = {
        {"at the line editor", {{INPUT_PROMPT, "i"}, {"i", "\x1b"}}, BANNER + INPUT_PROMPT + "i"},
        // Typed within the delay of a sequence, yet no sequence begins so.
        {"Esc Esc", {{INPUT_PROMPT, "i"}, {"i", "\x1b\x1bn\r"}}, BANNER + INPUT_PROMPT + "i"},
        {"Esc and a key, as Alt gives", {{INPUT_PROMPT, "i"}, {"i", "\x1bn\r"}},
         BANNER + INPUT_PROMPT + "i"},
        // The raw ESC used to go out as the echo, and the terminal took it
        // for the start of a sequence that ate the next text ("yntax").
        {"at a question, where it shows nothing",
         {{INPUT_PROMPT, "in\r\r"}, {LIMIT_QUESTION, "\x1b"}},
         BANNER + INPUT_PROMPT + "in\n" + SERIES_PROMPT + "\n" + LIMIT_QUESTION + "\n"},
    };
    for (const EscCase &c : cases) {
        TempDir dir;
        dir.write("in", "0123456789");
        TerminalRun run = run_on_terminal(dir, {}, c.steps);
        EXPECT_EQ(run.problem, "") << c.name << "\n" << run.transcript;
        EXPECT_EQ(run.transcript, as_on_terminal(c.transcript + USAGE)) << c.name;
        EXPECT_EQ(run.status, 1) << c.name;
        expect_settings_kept(run);
    }
}

TEST(Terminal, KeysThatAnswerNoQuestionAreIgnoredAtAQuestion)
{
    TempDir dir;
    dir.write("in", "0123456789");
    TerminalRun run = run_on_terminal(
        dir, {"in", "out"},
        {{LIMIT_QUESTION, "x\x1b[A\x1bOP\r7n"}, {COUNT_PROMPT, "\x1b"}});
    EXPECT_EQ(run.problem, "") << run.transcript;
    EXPECT_EQ(run.transcript,
              as_on_terminal(BANNER + LIMIT_QUESTION + "N\n" + COUNT_PROMPT + USAGE));
    EXPECT_EQ(run.status, 1);
    expect_settings_kept(run);
}

// On a terminal the disk prompt is wiped off its row once a key is pressed.
TEST(Terminal, DiskPauseWaitsForAKeyAndErasesItsPrompt)
{
    TempDir dir;
    dir.write("in", "0123456789");
    FirstPause first = first_pause_in(dir.path(), ".");
    TerminalRun run = run_on_terminal(dir, PAUSED_RUN,
                                      {{insert_disk("./part.001"), "a" + first.key},
                                       {insert_disk("./part.002"), "\r"},
                                       {insert_disk("./part.003"), " "}});
    EXPECT_EQ(run.problem, "") << run.transcript;
    EXPECT_EQ(run.transcript,
              as_on_terminal(BANNER + insert_disk("./part.001") + ERASE + first.err + first.out + writing("./part.001") +
                             insert_disk("./part.002") + ERASE + writing("./part.002") +
                             insert_disk("./part.003") + ERASE + writing("./part.003")));
    EXPECT_EQ(run.status, 0);
    const std::map<std::string, std::string> pieces = {
        {"in", "0123456789"}, {"part.001", "0123"}, {"part.002", "4567"}, {"part.003", "89"}};
    EXPECT_EQ(dir.files(), pieces);
    expect_settings_kept(run);
}

TEST(Terminal, EscAtTheDiskPauseAbandonsTheRun)
{
    TempDir dir;
    dir.write("in", "0123456789");
    FirstPause first = first_pause_in(dir.path(), ".");
    TerminalRun run = run_on_terminal(
        dir, PAUSED_RUN, {{insert_disk("./part.001"), "a" + first.key}, {insert_disk("./part.002"), "\x1b"}});
    EXPECT_EQ(run.problem, "") << run.transcript;
    EXPECT_EQ(run.transcript, as_on_terminal(BANNER + insert_disk("./part.001") + ERASE + first.err + first.out +
                                             writing("./part.001") + insert_disk("./part.002") +
                                             USAGE));
    EXPECT_EQ(run.status, 1);
    const std::map<std::string, std::string> pieces = {{"in", "0123456789"}, {"part.001", "0123"}};
    EXPECT_EQ(dir.files(), pieces);
    expect_settings_kept(run);
}

// A signal that ends splynt during a key wait leaves the terminal as it found
// it, and the pieces finished before as they were written.
TEST(Terminal, SignalDuringAKeyWaitRestoresTheTerminal)
{
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
        TempDir dir;
        dir.write("in", "0123456789");
        FirstPause first = first_pause_in(dir.path(), ".");
        TerminalRun run = run_on_terminal(
            dir, PAUSED_RUN,
            {{insert_disk("./part.001"), "a" + first.key}, {insert_disk("./part.002"), "", signal_number}});
        const char *name = strsignal(signal_number);
        EXPECT_EQ(run.problem, "") << name << "\n" << run.transcript;
        EXPECT_EQ(run.signal, signal_number) << name;
        EXPECT_EQ(run.transcript, as_on_terminal(BANNER + insert_disk("./part.001") + ERASE + first.err +
                                                 first.out + writing("./part.001") + insert_disk("./part.002")))
            << name;
        const std::map<std::string, std::string> pieces = {{"in", "0123456789"},
                                                           {"part.001", "0123"}};
        EXPECT_EQ(dir.files(), pieces) << name;
        expect_settings_kept(run);
    }
}

// Started with a signal ignored (nohup, or a background job of a script),
// splynt keeps ignoring it: closing the terminal must not end a run that was
// meant to survive it.
TEST(Terminal, SignalIgnoredAtStartStaysIgnored)
{
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
        TempDir dir;
        dir.write("in", "0123456789");
        FirstPause first = first_pause_in(dir.path(), ".");
        TerminalRun run = run_on_terminal(dir, PAUSED_RUN,
                                          {{insert_disk("./part.001"), "", signal_number},
                                           {"", "a" + first.key},
                                           {insert_disk("./part.002"), "b"},
                                           {insert_disk("./part.003"), "c"}},
                                          {signal_number});
        const char *name = strsignal(signal_number);
        EXPECT_EQ(run.problem, "") << name << "\n" << run.transcript;
        EXPECT_EQ(run.signal, 0) << name;
        EXPECT_EQ(run.status, 0) << name;
        EXPECT_EQ(dir.read("part.003"), "89") << name;
        expect_settings_kept(run);
    }
}

// Every signal that ends a process used to leave the terminal without echo
// unless it was one of four; the empty output made before the question goes
// too, so a retry is not stopped by it.
TEST(Terminal, EveryEndingSignalRestoresTheTerminalAndRemovesTheEmptyOutput)
{
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
                              SIGVTALRM, SIGPROF, SIGXCPU, SIGABRT}) {
        const char *name = strsignal(signal_number);
        TempDir dir;
        dir.write("in", "0123456789");
        TerminalRun run = run_on_terminal(dir, {"in", "out"}, {{LIMIT_QUESTION, "", signal_number}});
        EXPECT_EQ(run.problem, "") << name << "\n" << run.transcript;
        EXPECT_EQ(run.signal, signal_number) << name;
        EXPECT_EQ(run.transcript, as_on_terminal(BANNER + LIMIT_QUESTION)) << name;
        EXPECT_EQ(dir.files(), (std::map<std::string, std::string>{{"in", "0123456789"}})) << name;
        expect_settings_kept(run);
    }
}

// A signal that ends the run erases the progress line instead of leaving
// the shell's prompt behind it.
TEST(Terminal, SignalThatEndsTheRunErasesTheProgressLine)
{
    TempDir dir;
    StreamFeed data;
    data.bytes = random_bytes(40000000, 61);
    data.pauses = {{20000000, 1500}, {30000000, 3000}};
    TerminalRun run = run_on_terminal(dir, {"-", "part", "/S100000/X"},
                                      {{"MB/s\x1b[K", "", SIGTERM, TerminalWait::NOTHING}}, {},
                                      &data);
    EXPECT_EQ(run.problem, "") << run.transcript;
    EXPECT_EQ(run.signal, SIGTERM);
    const std::string erased = "MB/s\x1b[K\r\x1b[K";
    ASSERT_GE(run.transcript.size(), erased.size());
    EXPECT_EQ(run.transcript.substr(run.transcript.size() - erased.size()), erased);
    expect_settings_kept(run);
}

// Ctrl-C at a question used to be echoed or taken as a key; at a terminal it
// interrupts the run like any other program.
TEST(Terminal, CtrlCAtAQuestionInterruptsTheRun)
{
    struct CtrlCCase {
        const char *name;
        std::vector<std::string> arguments;
        std::vector<TerminalStep> steps;
        std::string transcript;
        std::map<std::string, std::string> files;
    };
    const std::map<std::string, std::string> input = {{"in", "0123456789"}};
    const FirstPause first = first_pause_in_test_directory(".");
    const CtrlCCase cases[] = {
        {"input prompt", {}, {{INPUT_PROMPT, "i"}, {"i", "\x03"}}, BANNER + INPUT_PROMPT + "i", input},
        {"limit question", {"in", "out"}, {{LIMIT_QUESTION, "\x03"}}, BANNER + LIMIT_QUESTION, input},
        {"disk pause", PAUSED_RUN,
         {{insert_disk("./part.001"), "a" + first.key}, {insert_disk("./part.002"), "\x03"}},
         BANNER + insert_disk("./part.001") + ERASE + first.err + first.out + writing("./part.001") +
             insert_disk("./part.002"),
         {{"in", "0123456789"}, {"part.001", "0123"}}},
    };
    for (const CtrlCCase &c : cases) {
        TempDir dir;
        dir.write("in", "0123456789");
        TerminalRun run = run_on_terminal(dir, c.arguments, c.steps);
        EXPECT_EQ(run.problem, "") << c.name << "\n" << run.transcript;
        EXPECT_EQ(run.signal, SIGINT) << c.name;
        EXPECT_EQ(run.transcript, as_on_terminal(c.transcript)) << c.name;
        EXPECT_EQ(dir.files(), c.files) << c.name;
        expect_settings_kept(run);
    }
}
