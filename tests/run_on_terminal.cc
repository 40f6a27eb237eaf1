#include "run_on_terminal.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Long enough for a sanitizer build on a busy machine, short enough that a
// hang fails the test instead of stalling the suite.
constexpr std::chrono::milliseconds STEP_TIMEOUT{10000};
// How often the terminal's mode is looked at while a step waits for it.
constexpr int MODE_POLL_MS = 2;
// Output still on its way through the terminal after splynt has ended.
constexpr int QUIET_MS = 100;

namespace {

struct Terminal {
    int master = -1;
    int slave = -1; // held open, so settings can be read after splynt ends
    pid_t child = -1; // splynt, or the shell of its job
    pid_t splynt = -1;
    int wait_status = 0;
    bool ended = false;
    // A job's shell reports each change of splynt's state on `events` and
    // takes the turns of the steps on `turns`.
    int events = -1;
    int turns = -1;
    bool stopped = false;
    int turns_sent = 0;
    int turns_taken = 0; // turns the shell has carried out
    std::vector<int> stops;
};

// What a job's shell reports: splynt's process id once, then each status
// waitpid gives for it (a stop, or its end), and each turn once splynt has
// been sent on (its value unused).
enum class JobEventKind { STARTED, STATUS, TURN_TAKEN };

struct JobEvent {
    JobEventKind kind;
    int value;
};

} // namespace

// Reads what is ready on the master side, waiting at most `wait_ms`.
static void take_output(Terminal &terminal, std::string &transcript, int wait_ms)
{
    struct pollfd ready = {terminal.master, POLLIN, 0};
    while (poll(&ready, 1, wait_ms) > 0 && (ready.revents & POLLIN)) {
        char chunk[4096];
        ssize_t got = read(terminal.master, chunk, sizeof chunk);
        if (got <= 0)
            return;
        transcript.append(chunk, static_cast<std::size_t>(got));
        wait_ms = 0;
    }
}

// Takes in what a job's shell has reported so far.
static void take_job_events(Terminal &terminal)
{
    JobEvent event;
    while (read(terminal.events, &event, sizeof event) == static_cast<ssize_t>(sizeof event)) {
        if (event.kind == JobEventKind::STARTED) {
            terminal.splynt = event.value;
        } else if (event.kind == JobEventKind::TURN_TAKEN) {
            ++terminal.turns_taken;
        } else if (WIFSTOPPED(event.value)) {
            terminal.stopped = true;
            terminal.stops.push_back(WSTOPSIG(event.value));
        } else {
            terminal.wait_status = event.value;
            terminal.ended = true;
        }
    }
}

static bool check_ended(Terminal &terminal)
{
    if (terminal.events >= 0)
        take_job_events(terminal);
    else if (!terminal.ended && waitpid(terminal.child, &terminal.wait_status, WNOHANG) == terminal.child)
        terminal.ended = true;
    return terminal.ended;
}

// splynt reads keys with the terminal's echo off; echo on means it is busy.
static bool waits_for_key(const Terminal &terminal)
{
    struct termios mode;
    return tcgetattr(terminal.slave, &mode) == 0 && !(mode.c_lflag & ECHO);
}

// Waits for `text` at or after `from`; moves `from` past it. False on timeout
// or when splynt ends without writing it.
static bool wait_for_text(Terminal &terminal, std::string &transcript, const std::string &text,
                          std::size_t &from)
{
    wait_until([&] { return transcript.find(text, from) != std::string::npos || check_ended(terminal); },
               STEP_TIMEOUT, [&] { take_output(terminal, transcript, MODE_POLL_MS); });
    // Output may still be on its way from a splynt that has ended.
    if (terminal.ended)
        take_output(terminal, transcript, QUIET_MS);
    std::size_t found = transcript.find(text, from);
    if (found == std::string::npos)
        return false;
    from = found + text.size();
    return true;
}

static bool wait_for_key_wait(Terminal &terminal, std::string &transcript)
{
    wait_until([&] { return waits_for_key(terminal) || check_ended(terminal); }, STEP_TIMEOUT,
               [&] { take_output(terminal, transcript, MODE_POLL_MS); });
    return waits_for_key(terminal);
}

static bool wait_for_stop(Terminal &terminal, std::string &transcript)
{
    wait_until([&] { return check_ended(terminal) || terminal.stopped; }, STEP_TIMEOUT,
               [&] { take_output(terminal, transcript, MODE_POLL_MS); });
    return terminal.stopped;
}

static bool wait_for_turn(Terminal &terminal, std::string &transcript, int turns)
{
    return wait_until([&] { return check_ended(terminal) || terminal.turns_taken >= turns; },
                      STEP_TIMEOUT, [&] { take_output(terminal, transcript, MODE_POLL_MS); });
}

static bool wait_for_end(Terminal &terminal, std::string &transcript)
{
    return wait_until([&] { return check_ended(terminal); }, STEP_TIMEOUT,
                      [&] { take_output(terminal, transcript, MODE_POLL_MS); });
}

static void wait_for_go(int go_signal)
{
    char go;
    while (read(go_signal, &go, 1) < 0 && errno == EINTR) {
    }
    close(go_signal);
}

// In the child: the signal dispositions splynt starts with, then splynt.
[[noreturn]] static void start_splynt(const std::string &dir,
                                      const std::vector<std::string> &arguments,
                                      const std::vector<int> &ignored_signals, int data_pipe)
{
    if (data_pipe >= 0) {
        dup2(data_pipe, 0);
        close(data_pipe);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int number = 1; number < NSIG; ++number)
        signal(number, SIG_DFL);
    for (int number : ignored_signals)
        signal(number, SIG_IGN);
    // Signals that dump core end splynt in some tests: no core files.
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    exec_in(dir, SPLYNT_BINARY, arguments);
}

static void report(int events, JobEventKind kind, int value)
{
    JobEvent event = {kind, value};
    // Records this small are written whole; the test may have gone away.
    if (write(events, &event, sizeof event) != static_cast<ssize_t>(sizeof event))
        _exit(1);
}

// In the child, the session leader of the terminal: a shell with job control
// that runs splynt as its one job, reports each stop and the end, and takes
// the turns it is sent: 'f' (fg) and 'b' (bg). The shell's process group
// stays in the session, so splynt's is not orphaned and stops do stop it.
[[noreturn]] static void run_job_shell(const std::string &dir,
                                       const std::vector<std::string> &arguments, int events,
                                       int turns, bool in_background)
{
    // The shell gives the terminal away and takes it back from the background.
    signal(SIGTTOU, SIG_IGN);
    pid_t job = fork();
    if (job == 0) {
        setpgid(0, 0);
        if (!in_background)
            tcsetpgrp(STDIN_FILENO, getpid());
        start_splynt(dir, arguments, {}, -1);
    }
    if (job < 0)
        _exit(1);
    // Both sides, as shells do, so neither goes on before the group is set.
    setpgid(job, job);
    if (!in_background)
        tcsetpgrp(STDIN_FILENO, job);
    report(events, JobEventKind::STARTED, job);
    for (;;) {
        int status;
        if (waitpid(job, &status, WUNTRACED | WNOHANG) == job) {
            if (WIFSTOPPED(status))
                tcsetpgrp(STDIN_FILENO, getpgrp());
            report(events, JobEventKind::STATUS, status);
            if (!WIFSTOPPED(status))
                _exit(0);
        }
        struct pollfd turn = {turns, POLLIN, 0};
        if (poll(&turn, 1, MODE_POLL_MS) <= 0)
            continue;
        char what;
        if (read(turns, &what, 1) != 1) {
            kill(-job, SIGKILL);
            _exit(1);
        }
        if (what == 'f')
            tcsetpgrp(STDIN_FILENO, job);
        kill(-job, SIGCONT);
        report(events, JobEventKind::TURN_TAKEN, 0);
    }
}

static std::string quoted(const std::string &text)
{
    std::string shown;
    for (unsigned char c : text) {
        if (c >= 32 && c < 127 && c != '\\') {
            shown += static_cast<char>(c);
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", c);
            shown += code;
        }
    }
    return "\"" + shown + "\"";
}

// Runs the steps; returns what went wrong, or "".
static std::string run_steps(Terminal &terminal, std::string &transcript,
                             std::vector<struct termios> &at_steps,
                             const std::vector<TerminalStep> &steps)
{
    std::size_t from = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const TerminalStep &step = steps[i];
        std::string name = "step " + std::to_string(i + 1) + " (" + quoted(step.wait_for) + ")";
        if (!wait_for_text(terminal, transcript, step.wait_for, from))
            return name + ": the text did not appear";
        if (step.then_wait == TerminalWait::KEY_WAIT && !wait_for_key_wait(terminal, transcript))
            return name + ": splynt did not wait for a key";
        if (step.then_wait == TerminalWait::STOPPED && !wait_for_stop(terminal, transcript))
            return name + ": splynt did not stop";
        at_steps.emplace_back();
        tcgetattr(terminal.slave, &at_steps.back());
        if (step.before_keys)
            step.before_keys(terminal.slave, terminal.splynt);
        if (!write_fully(terminal.master, step.keys))
            return name + ": the keys could not be typed";
        if (step.signal != 0)
            kill(terminal.splynt, step.signal);
        if (step.then_turn != JobTurn::NONE) {
            terminal.stopped = false;
            // The next step begins once splynt has been sent on: a stop
            // sent before would be undone by the shell's SIGCONT.
            if (!write_fully(terminal.turns, step.then_turn == JobTurn::FOREGROUND ? "f" : "b") ||
                !wait_for_turn(terminal, transcript, ++terminal.turns_sent))
                return name + ": the shell took no turn";
        }
    }
    if (!wait_for_end(terminal, transcript))
        return "splynt did not end after the last step";
    return "";
}

// Ends a run whose steps went wrong: splynt, and the shell of its job.
static void kill_run(Terminal &terminal)
{
    bool job = terminal.events >= 0;
    if (job && terminal.splynt > 0 && !terminal.ended)
        kill(terminal.splynt, SIGKILL);
    if (!job && terminal.ended)
        return;
    kill(terminal.child, SIGKILL);
    int shell_status;
    int *status = job ? &shell_status : &terminal.wait_status;
    while (waitpid(terminal.child, status, 0) < 0 && errno == EINTR) {
    }
}

static TerminalRun run_terminal(const TempDir &dir, const std::vector<std::string> &arguments,
                                const std::vector<TerminalStep> &steps,
                                const std::vector<int> &ignored_signals, const StreamFeed *data,
                                bool as_job, bool in_background)
{
    TerminalRun run;
    // The child waits for this pipe, so the settings before are read first.
    int go[2], data_pipe[2] = {-1, -1}, events[2] = {-1, -1}, turns[2] = {-1, -1};
    if (pipe(go) != 0 || (data && pipe(data_pipe) != 0) ||
        (as_job && (pipe2(events, O_CLOEXEC) != 0 || pipe2(turns, O_CLOEXEC) != 0))) {
        run.problem = "pipe failed";
        return run;
    }
    Terminal terminal;
    terminal.child = forkpty(&terminal.master, nullptr, nullptr, nullptr);
    if (terminal.child == 0) {
        close(go[1]);
        wait_for_go(go[0]);
        if (as_job) {
            close(events[0]);
            close(turns[1]);
            run_job_shell(dir.path(), arguments, events[1], turns[0], in_background);
        }
        if (data)
            close(data_pipe[1]);
        start_splynt(dir.path(), arguments, ignored_signals, data_pipe[0]);
    }
    close(go[0]);
    // A shell or a reader that has gone must not end the test.
    if (data || as_job)
        signal(SIGPIPE, SIG_IGN);
    std::thread feeder;
    if (data) {
        close(data_pipe[0]);
        feeder = std::thread(write_feed, data_pipe[1], *data);
    }
    if (as_job) {
        close(events[1]);
        close(turns[0]);
        fcntl(events[0], F_SETFL, O_NONBLOCK);
        terminal.events = events[0];
        terminal.turns = turns[1];
    } else {
        terminal.splynt = terminal.child;
    }
    if (terminal.child < 0) {
        close(go[1]);
        run.problem = "forkpty failed";
        return run;
    }
    terminal.slave = open(ptsname(terminal.master), O_RDWR | O_NOCTTY);
    tcgetattr(terminal.slave, &run.before);
    if (write(go[1], "g", 1) != 1)
        run.problem = "could not start splynt";
    close(go[1]);
    if (as_job && run.problem.empty() &&
        !wait_until([&] { return check_ended(terminal) || terminal.splynt > 0; }, STEP_TIMEOUT,
                    [&] { take_output(terminal, run.transcript, MODE_POLL_MS); }))
        run.problem = "the shell did not start splynt";
    if (run.problem.empty())
        run.problem = run_steps(terminal, run.transcript, run.at_steps, steps);
    if (!run.problem.empty())
        kill_run(terminal);
    else if (as_job)
        wait_for_exit(terminal.child);
    take_output(terminal, run.transcript, QUIET_MS);
    if (feeder.joinable())
        feeder.join();
    tcgetattr(terminal.slave, &run.after);
    close(terminal.slave);
    close(terminal.master);
    if (as_job) {
        close(terminal.events);
        close(terminal.turns);
    }
    run.stops = terminal.stops;
    int status = terminal.wait_status;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.status = exit_status(status);
    return run;
}

TerminalRun run_on_terminal(const TempDir &dir, const std::vector<std::string> &arguments,
                            const std::vector<TerminalStep> &steps,
                            const std::vector<int> &ignored_signals, const StreamFeed *data)
{
    return run_terminal(dir, arguments, steps, ignored_signals, data, false, false);
}

TerminalRun run_as_job_on_terminal(const TempDir &dir, const std::vector<std::string> &arguments,
                                   const std::vector<TerminalStep> &steps, bool in_background)
{
    return run_terminal(dir, arguments, steps, {}, nullptr, true, in_background);
}

std::string as_on_terminal(const std::string &text)
{
    std::string shown;
    for (char c : text) {
        if (c == '\n')
            shown += '\r';
        shown += c;
    }
    return shown;
}

bool same_terminal_settings(const struct termios &a, const struct termios &b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}
