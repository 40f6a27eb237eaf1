// splynt as a job of an interactive shell: stopped with Ctrl-Z or a stop
// signal, continued with fg or bg, while it waits for a key.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "run_on_terminal.h"

namespace {

// What a step must find the terminal's settings to be.
enum class Seen {
    BEFORE,  // as before the run
    RAW,     // as at the first key wait of the run
    CHANGED, // as the user set them at the shell (the erase key toggled)
};

struct PlannedStep {
    TerminalStep step;
    Seen seen;
};

} // namespace

// The dialogue of "in out" for a 10-byte "in", answered at the keyboard,
// with `redrawn` after the limit question: what a stop and fg there show.
static std::string dialogue_of_out(const std::string &redrawn = "")
{
    return BANNER + LIMIT_QUESTION + redrawn + "S\n" + SIZE_PROMPT + ".004\n" + PAGE_QUESTION + "N\n" +
           LINE_QUESTION + "N\n" + writing_lines("out", 3);
}

// What a key wait continued in the foreground writes again: on a line of
// its own, the row as it stood (without a bell).
static std::string redrawn(const std::string &row)
{
    return "\n" + row;
}

// `transcript` with each redraw of one of `rows` that follows another
// taken out: a stop sent with a key may land before the key is read or after.
// It may even land before the terminal has taken the key in, which the
// terminal then echoes, the program having given it back: that echo goes too.
static std::string without_repeated_redraws(std::string transcript, const std::vector<std::string> &rows)
{
    for (const std::string &row : rows) {
        std::string echoed = as_on_terminal(row + "a" + redrawn(row));
        for (std::size_t at; (at = transcript.find(echoed)) != std::string::npos;)
            transcript.erase(at + row.size(), 1);
        std::string twice = as_on_terminal(redrawn(row) + redrawn(row));
        for (std::size_t at; (at = transcript.find(twice)) != std::string::npos;)
            transcript.erase(at, twice.size() / 2);
        std::string after_itself = as_on_terminal(row + redrawn(row));
        for (std::size_t at; (at = transcript.find(after_itself)) != std::string::npos;)
            transcript.erase(at + row.size(), after_itself.size() - row.size());
    }
    return transcript;
}

// `transcript` without a redraw of the last disk prompt: the stop sent with
// the key before it may land once that prompt is out, and fg draws it again
// where no planned stop expects a redraw.
static std::string without_last_prompt_redrawn(std::string transcript, const std::string &prompt)
{
    std::string row = prompt.substr(0, prompt.size() - 1);
    std::string redraw = as_on_terminal(redrawn(row));
    std::size_t at = transcript.rfind(as_on_terminal(prompt) + redraw);
    if (at != std::string::npos)
        transcript.erase(at + as_on_terminal(prompt).size(), redraw.size());
    return transcript;
}

static void toggle_erase(struct termios &settings)
{
    settings.c_cc[VERASE] = settings.c_cc[VERASE] == 8 ? 127 : 8;
}

// The user at the shell sets another erase key (stty erase), or the old one back.
static void toggle_erase_key(int terminal, pid_t)
{
    struct termios settings;
    ASSERT_EQ(tcgetattr(terminal, &settings), 0);
    toggle_erase(settings);
    ASSERT_EQ(tcsetattr(terminal, TCSANOW, &settings), 0);
}

static std::vector<TerminalStep> steps_of(const std::vector<PlannedStep> &plan)
{
    std::vector<TerminalStep> steps;
    for (const PlannedStep &planned : plan)
        steps.push_back(planned.step);
    return steps;
}

// Raw mode for a key wait: no echo, no line editing, Enter as CR, and the
// signal keys still on.
static bool is_raw(const struct termios &settings)
{
    return !(settings.c_lflag & (ECHO | ICANON)) && !(settings.c_iflag & ICRNL) &&
           (settings.c_lflag & ISIG);
}

// The steps whose settings were not the planned ones, as "3 5 ...". Every
// key wait must show the settings of the first one, which must be raw.
static std::string steps_not_as_planned(const TerminalRun &run, const std::vector<PlannedStep> &plan)
{
    if (run.at_steps.size() != plan.size())
        return "only " + std::to_string(run.at_steps.size()) + " steps ran";
    const struct termios *raw = nullptr;
    for (std::size_t i = 0; i < plan.size() && !raw; ++i)
        if (plan[i].seen == Seen::RAW)
            raw = &run.at_steps[i];
    if (!raw || !is_raw(*raw))
        return "the first key wait was not in raw mode";
    struct termios changed = run.before;
    toggle_erase(changed);
    std::string wrong;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const struct termios &expected = plan[i].seen == Seen::BEFORE ? run.before
                                         : plan[i].seen == Seen::RAW  ? *raw
                                                                      : changed;
        if (!same_terminal_settings(run.at_steps[i], expected))
            wrong += std::to_string(i + 1) + " ";
    }
    return wrong;
}

static const int STOP_SIGNALS[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// At every disk pause of a long run: Ctrl-Z (or SIGTSTP), fg, signals that
// change nothing, then the key together with a stop signal, which may land
// while the key wait switches out of raw mode, and fg again. Stopped, splynt
// must have given the terminal back as it found it; continued, its key wait
// goes on in raw mode; at the end every piece is there and the terminal is
// as before.
TEST(TerminalJob, StopsAroundEveryKeyWaitLeaveTheTerminalAsItWas)
{
    constexpr int PIECES = 20;
    std::string input;
    for (int k = 0; k < PIECES * 4; ++k)
        input += static_cast<char>('a' + k % 26);
    std::vector<PlannedStep> plan;
    std::vector<int> stops;
    std::string transcript = BANNER;
    TempDir dir;
    FirstPause first = first_pause_in(dir.path(), ".");
    std::vector<std::string> prompts;
    for (int k = 1; k <= PIECES; ++k) {
        std::string name = "./" + piece_name("part", k);
        std::string prompt = insert_disk(name);
        prompts.push_back(prompt.substr(0, prompt.size() - 1));
        transcript += prompt + (k < PIECES ? redrawn(prompts.back()) : "") + ERASE +
                      (k == 1 ? first.err + first.out : "") + writing(name);
        if (k == PIECES) {
            // Nothing waits after the last key: a stop sent with it might
            // find splynt gone.
            plan.push_back({{insert_disk(name), "a"}, Seen::RAW});
            break;
        }
        int stop = STOP_SIGNALS[k % 3];
        bool typed = k % 2 == 1;
        plan.push_back({{insert_disk(name), typed ? "\x1a" : "", typed ? 0 : SIGTSTP}, Seen::RAW});
        plan.push_back({{"", "", 0, TerminalWait::STOPPED, JobTurn::FOREGROUND}, Seen::BEFORE});
        plan.push_back({{"", "", SIGWINCH}, Seen::RAW});
        plan.push_back({{"", "", SIGCONT}, Seen::RAW});
        plan.push_back({{"", "a", stop}, Seen::RAW});
        plan.push_back({{"", "", 0, TerminalWait::STOPPED, JobTurn::FOREGROUND}, Seen::BEFORE});
        if (k == 1 && !first.key.empty())
            plan.push_back({{WRITE_ANYWAY, first.key}, Seen::RAW});
        stops.insert(stops.end(), {SIGTSTP, stop});
    }
    // The stop sent with the first key may land after the question about the
    // disk that holds / is written: fg then writes it again.
    if (!first.key.empty())
        prompts.push_back(WRITE_ANYWAY);
    dir.write("in", input);
    TerminalRun run = run_as_job_on_terminal(dir, {"in", "./part", "/F/S.004/X"}, steps_of(plan));
    EXPECT_EQ(run.problem, "") << run.transcript;
    EXPECT_EQ(steps_not_as_planned(run, plan), "");
    EXPECT_EQ(run.stops, stops);
    EXPECT_EQ(without_last_prompt_redrawn(without_repeated_redraws(run.transcript, prompts),
                                          insert_disk("./" + piece_name("part", PIECES))),
              as_on_terminal(transcript));
    EXPECT_EQ(run.status, 0);
    std::map<std::string, std::string> files = pieces_of_size("part", input, 4);
    files["in"] = input;
    EXPECT_EQ(dir.files(), files);
    EXPECT_TRUE(same_terminal_settings(run.before, run.after));
}

// A job in the background leaves the terminal's settings alone, even those
// the user changed at the shell meanwhile, and stops at its key wait until
// it is brought to the foreground; there its key wait goes on in raw mode,
// where a single key answers the question.
TEST(TerminalJob, InTheBackgroundTheTerminalIsLeftAloneUntilFg)
{
    struct JobCase {
        const char *name;
        bool in_background; // started so, as with &
        std::vector<PlannedStep> plan;
        std::vector<int> stops;
    };
    const std::vector<PlannedStep> rest = {
        {{"", "s"}, Seen::RAW},
        {{SIZE_PROMPT, ".004\r"}, Seen::RAW},
        {{PAGE_QUESTION, "n"}, Seen::RAW},
        {{LINE_QUESTION, "n"}, Seen::RAW},
    };
    const JobCase cases[] = {
        {"stopped, then bg twice, then fg",
         false,
         {{{LIMIT_QUESTION, "\x1a"}, Seen::RAW},
          {{"", "", 0, TerminalWait::STOPPED, JobTurn::BACKGROUND, toggle_erase_key}, Seen::BEFORE},
          {{"", "", 0, TerminalWait::STOPPED, JobTurn::BACKGROUND}, Seen::CHANGED},
          {{"", "", 0, TerminalWait::STOPPED, JobTurn::FOREGROUND, toggle_erase_key}, Seen::CHANGED}},
         {SIGTSTP, SIGTTIN, SIGTTIN}},
        {"started in the background, then fg",
         true,
         {{{LIMIT_QUESTION, "", 0, TerminalWait::STOPPED, JobTurn::FOREGROUND}, Seen::BEFORE}},
         {SIGTTOU}},
    };
    for (const JobCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PlannedStep> plan = c.plan;
        plan.insert(plan.end(), rest.begin(), rest.end());
        TempDir dir;
        dir.write("in", "0123456789");
        TerminalRun run =
            run_as_job_on_terminal(dir, {"in", "out"}, steps_of(plan), c.in_background);
        EXPECT_EQ(run.problem, "") << run.transcript;
        EXPECT_EQ(steps_not_as_planned(run, plan), "");
        EXPECT_EQ(run.stops, c.stops);
        // Continued in the foreground, the question comes again.
        EXPECT_EQ(run.transcript, as_on_terminal(dialogue_of_out(redrawn(LIMIT_QUESTION))));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(dir.read("out.003"), "89");
        EXPECT_TRUE(same_terminal_settings(run.before, run.after));
    }
}

// After Ctrl-Z and fg the screen used to show neither the question nor what
// had been typed for it. Now the row comes again on a line of its own, as
// the line editor left it, and the next key answers what it shows.
TEST(TerminalJob, AfterFgTheQuestionAndWhatWasTypedComeBack)
{
    struct RedrawCase {
        const char *name;
        std::vector<std::string> arguments;
        std::vector<TerminalStep> steps;
        std::string transcript;
        std::string last_piece;
    };
    const std::string disk = insert_disk("./part.001");
    const std::string disk_row = disk.substr(0, disk.size() - 1);
    const FirstPause first = first_pause_in_test_directory(".");
    const RedrawCase cases[] = {
        {"at the line editor, after an erase",
         {"in", "out"},
         {{LIMIT_QUESTION, "s"},
          {SIZE_PROMPT, ".09\x7f"},
          {"\b \b", "\x1a"},
          {"", "", 0, TerminalWait::STOPPED, JobTurn::FOREGROUND},
          {SIZE_PROMPT + ".0", "04\r"},
          {PAGE_QUESTION, "n"},
          {LINE_QUESTION, "n"}},
         BANNER + LIMIT_QUESTION + "S\n" + SIZE_PROMPT + ".09\b \b" + redrawn(SIZE_PROMPT + ".0") + "04\n" +
             PAGE_QUESTION + "N\n" + LINE_QUESTION + "N\n" + writing_lines("out", 3),
         "out.003"},
        {"at the disk pause",
         {"in", "./part", "/F/S.004/X"},
         {{disk, "\x1a"},
          {"", "", 0, TerminalWait::STOPPED, JobTurn::FOREGROUND},
          {disk_row, "a" + first.key},
          {insert_disk("./part.002"), "a"},
          {insert_disk("./part.003"), "a"}},
         BANNER + disk + redrawn(disk_row) + ERASE + first.err + first.out + writing("./part.001") +
             insert_disk("./part.002") + ERASE +
             writing("./part.002") + insert_disk("./part.003") + ERASE + writing("./part.003"),
         "part.003"},
    };
    for (const RedrawCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("in", "0123456789");
        TerminalRun run = run_as_job_on_terminal(dir, c.arguments, c.steps);
        EXPECT_EQ(run.problem, "") << run.transcript;
        EXPECT_EQ(run.stops, std::vector<int>{SIGTSTP});
        EXPECT_EQ(run.transcript, as_on_terminal(c.transcript));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(dir.read(c.last_piece), "89");
        EXPECT_TRUE(same_terminal_settings(run.before, run.after));
    }
}

// True while the process sits in an ioctl that sets a terminal's settings.
static bool in_terminal_setting(pid_t process)
{
    std::ifstream file("/proc/" + std::to_string(process) + "/syscall");
    std::string number, fd, request;
    file >> number >> fd >> request;
    std::ostringstream tcsets;
    tcsets << "0x" << std::hex << TCSETS;
    return number == std::to_string(SYS_ioctl) && request == tcsets.str();
}

static const char STRACE[] = "/usr/bin/strace";

// strace attached to splynt makes each of its ioctls wait on the way out,
// so a signal sent while it sits in one that sets the terminal lands right
// after the settings changed, before splynt's next step.
struct SlowTerminalCalls {
    pid_t strace = -1;
    bool attached = false;

    void attach(pid_t splynt)
    {
        strace = fork();
        if (strace == 0)
            exec_in("/", STRACE,
                    {"-q", "-o", "/dev/null", "-e", "trace=ioctl", "-e",
                     "inject=ioctl:delay_exit=300000", "-p", std::to_string(splynt)});
        attached = wait_until(
            [&] { return process_status_field(splynt, "TracerPid") == std::to_string(strace); },
            std::chrono::seconds(10));
    }

    // Sends `signal` while splynt sets the terminal for the `count`th time
    // since it was attached, then lets it go. A machine too busy to see the
    // moment sends it later: a stop anywhere must leave the terminal as it was.
    void signal_in_the_switch(pid_t splynt, int signal, int count)
    {
        auto in_setting = [&] { return in_terminal_setting(splynt); };
        auto out_of_it = [&] { return !in_terminal_setting(splynt); };
        for (int k = 1; k <= count && attached; ++k)
            if (!wait_until(in_setting, std::chrono::seconds(5)) ||
                (k < count && !wait_until(out_of_it, std::chrono::seconds(5))))
                break;
        kill(splynt, signal);
        detach();
    }

    void detach()
    {
        if (strace < 0)
            return;
        kill(strace, SIGTERM);
        wait_for_exit(strace);
        strace = -1;
    }
};

// The switches of a key wait into and out of raw mode used to take a stop
// that landed between the settings changed and splynt's record of them:
// stopped after the switch in, it left the terminal raw; continued after
// the switch out, it put raw mode back, and the run ended with the terminal
// raw. The stop lands there each time while strace holds splynt.
TEST(TerminalJob, StopInTheSwitchOfRawModeLeavesTheTerminalAsItWas)
{
    if (access(STRACE, X_OK) != 0)
        GTEST_SKIP() << "strace is missing";
    struct SwitchCase {
        const char *name;
        int setting; // the terminal's setting after the key that the stop meets
    };
    const SwitchCase cases[] = {
        {"out of raw mode, after the question's key", 1},
        {"into raw mode, at the next prompt", 2},
    };
    for (const SwitchCase &c : cases) {
        SCOPED_TRACE(c.name);
        SlowTerminalCalls slow;
        const std::vector<PlannedStep> plan = {
            {{LIMIT_QUESTION, "s", 0, TerminalWait::KEY_WAIT, JobTurn::NONE,
              [&](int, pid_t splynt) { slow.attach(splynt); }},
             Seen::RAW},
            {{"", "", 0, TerminalWait::NOTHING, JobTurn::NONE,
              [&](int, pid_t splynt) { slow.signal_in_the_switch(splynt, SIGTSTP, c.setting); }},
             Seen::RAW},
            {{"", "", 0, TerminalWait::STOPPED, JobTurn::FOREGROUND}, Seen::BEFORE},
            {{SIZE_PROMPT, ".004\r"}, Seen::RAW},
            {{PAGE_QUESTION, "n"}, Seen::RAW},
            {{LINE_QUESTION, "n"}, Seen::RAW},
        };
        TempDir dir;
        dir.write("in", "0123456789");
        TerminalRun run = run_as_job_on_terminal(dir, {"in", "out"}, steps_of(plan));
        slow.detach();
        if (!slow.attached)
            GTEST_SKIP() << "strace cannot trace here (ptrace not permitted?)";
        EXPECT_EQ(run.problem, "") << run.transcript;
        EXPECT_EQ(steps_not_as_planned(run, plan), "");
        EXPECT_EQ(run.stops, std::vector<int>{SIGTSTP});
        // The stop may land during a key wait, which then shows its row again.
        EXPECT_EQ(without_repeated_redraws(run.transcript, {LIMIT_QUESTION, SIZE_PROMPT}),
                  as_on_terminal(dialogue_of_out()));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(dir.read("out.003"), "89");
        EXPECT_TRUE(same_terminal_settings(run.before, run.after));
    }
}
