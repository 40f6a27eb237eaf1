#include "run_wine.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Longest a step of wine's own set-up may take: making a prefix takes about
// 6 s, starting and stopping the server about 1 s.
constexpr int SETUP_TIMEOUT_SECONDS = 300;
// After the program ends, how long its output may still take to drain.
constexpr int DRAIN_MS = 2000;
// Written into the prefix once it has been made completely (the number
// counts the changes to what a complete prefix holds).
constexpr const char *READY_MARK = "/.splynt-ready-4";
// Drive letters that stand for sticks in the tests.
constexpr const char *REMOVABLE_LETTERS[] = {"d", "e", "r", "u", "v"};

std::string prefix_dir;
std::string session_problem; // why wine could not be set up, or empty
int users_lock = -1; // held shared while this program uses the session

std::string locks_dir()
{
    return prefix_dir + ".locks";
}

int open_lock(const std::string &name)
{
    return open((locks_dir() + "/" + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
}

bool take_lock(int fd, int how)
{
    while (flock(fd, how) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Waits for `child` until `deadline`, then kills its process group.
// Returns its exit status, or 128 + signal number.
int wait_until(pid_t child, Clock::time_point deadline)
{
    int status = 0;
    for (;;) {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0 && errno != EINTR)
            return -1;
        if (Clock::now() >= deadline)
            kill(-child, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs one of wine's tools to its end with its standard handles on
// /dev/null: the server and the services it starts live on after the call
// and must not hold a test's pipes open.
int run_quietly(const std::vector<std::string> &command)
{
    pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        exec_in(".", command[0], std::vector<std::string>(command.begin() + 1, command.end()));
    }
    if (child < 0)
        return -1;
    setpgid(child, child);
    return wait_until(child, Clock::now() + std::chrono::seconds(SETUP_TIMEOUT_SECONDS));
}

// The folder that E: stands for from the session's start.
std::string drive_e_dir()
{
    return prefix_dir + "/drive_e";
}

// Where a removable drive with no disk in it points: nowhere.
std::string empty_drive_dir()
{
    return prefix_dir + "/no-disk";
}

std::string drive_link(char letter)
{
    return prefix_dir + "/dosdevices/" + static_cast<char>(std::tolower(letter)) + ":";
}

// Points E: at its folder again, unless a test program holds the letter.
void reset_drive_e()
{
    int fd = open_lock("drive-e");
    if (fd < 0)
        return;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        unlink(drive_link('E').c_str());
        if (symlink(drive_e_dir().c_str(), drive_link('E').c_str()) != 0) {
            // The E: tests fail with their own message.
        }
    }
    close(fd);
}

// Makes the prefix when no complete one is there; the caller holds the
// set-up lock.
std::string make_prefix()
{
    if (exists(prefix_dir + READY_MARK))
        return "";
    std::string command = "rm -rf '" + prefix_dir + "'";
    if (std::system(command.c_str()) != 0)
        return "cannot remove the incomplete wine prefix " + prefix_dir;
    if (run_quietly({SPLYNT_WINE_LOADER, "wineboot", "-i"}) != 0)
        return "wineboot -i failed in " + prefix_dir;
    // wineboot returns before the services it started have finished.
    run_quietly({SPLYNT_WINESERVER, "-w"});
    // The letters the tests put sticks under are removable drives, as a
    // stick's letter is on Windows; C: and Z: stay fixed disks. wine takes
    // the types, and the letters it lists, when its server starts: each
    // letter is there from the start, an empty drive until a test maps it.
    for (const char *letter : REMOVABLE_LETTERS) {
        if (run_quietly({SPLYNT_WINE_LOADER, "reg", "add", "HKLM\\Software\\Wine\\Drives", "/v",
                         std::string(letter) + ":", "/d", "floppy", "/f"}) != 0)
            return "cannot make " + std::string(letter) + ": a removable drive in " + prefix_dir;
        if (*letter != 'e' && symlink(empty_drive_dir().c_str(), drive_link(*letter).c_str()) != 0)
            return "cannot link the empty drive " + std::string(letter) + ": in " + prefix_dir;
    }
    run_quietly({SPLYNT_WINESERVER, "-w"});
    if (mkdir(drive_e_dir().c_str(), 0755) != 0)
        return "cannot make " + drive_e_dir();
    std::ofstream mark(prefix_dir + READY_MARK);
    return mark ? "" : "cannot write " + prefix_dir + READY_MARK;
}

// Starts the persistent server and warms it up. A server on its way out
// (the last program of a session stopping it, the one wineboot started)
// still answers -p with status 2, and the first program then finds no
// server: that is wine's start, not the program's, so it is tried again.
std::string start_server()
{
    constexpr int ATTEMPTS = 5;
    for (int attempt = 1;; ++attempt) {
        // Status 2: a server for the prefix runs already.
        int started = run_quietly({SPLYNT_WINESERVER, "-p"});
        if (started != 0 && started != 2)
            return "cannot start a persistent wineserver";
        // The first program of a server starts wine's services (about 1 s);
        // done here, no test's time bound pays for it.
        if (run_quietly({SPLYNT_WINE_LOADER, "cmd", "/c", "exit"}) == 0)
            return "";
        if (attempt == ATTEMPTS)
            return "wine cannot run cmd.exe in " + prefix_dir + ", " + std::to_string(ATTEMPTS) +
                   " times";
        std::this_thread::sleep_for(std::chrono::seconds(attempt));
    }
}

std::string begin_session()
{
    const char *chosen = std::getenv("SPLYNT_WINEPREFIX");
    prefix_dir = chosen && *chosen ? chosen : SPLYNT_WINE_PREFIX;
    if (access(SPLYNT_WINE_LOADER, X_OK) != 0)
        return std::string(SPLYNT_WINE_LOADER) + " is missing: run tools/install-deps --windows";
    setenv("WINEPREFIX", prefix_dir.c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    // A crash ends the run with its exception code instead of a debugger's
    // report on standard output.
    setenv("WINEDLLOVERRIDES", "winedbg.exe=d", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    // No window may open, whatever desktop the tests were started from.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // A program that stops reading its input must not end the test program.
    signal(SIGPIPE, SIG_IGN);

    mkdir(locks_dir().c_str(), 0755);
    users_lock = open_lock("users");
    int setup_lock = open_lock("setup");
    // Shared first: a program stopping the server holds this exclusively.
    if (users_lock < 0 || setup_lock < 0 || !take_lock(users_lock, LOCK_SH) ||
        !take_lock(setup_lock, LOCK_EX))
        return "cannot lock the wine prefix's locks in " + locks_dir();
    std::string problem = make_prefix();
    if (problem.empty()) {
        // Drive letters that exist when the server starts are the ones
        // GetVolumeInformationW knows.
        reset_drive_e();
        problem = start_server();
    }
    close(setup_lock);
    return problem;
}

void end_session()
{
    if (users_lock < 0)
        return;
    flock(users_lock, LOCK_UN);
    // Exclusive only when no other test program uses the server.
    if (flock(users_lock, LOCK_EX | LOCK_NB) == 0)
        run_quietly({SPLYNT_WINESERVER, "-k"});
    close(users_lock);
    users_lock = -1;
}

class WineSession : public ::testing::Environment {
public:
    // A fatal failure here would mark every test skipped, which ctest
    // counts as no failure; each run fails with the reason instead.
    void SetUp() override
    {
        session_problem = begin_session();
        EXPECT_EQ(session_problem, "");
    }
    void TearDown() override { end_session(); }
};

[[maybe_unused]] ::testing::Environment *const wine_session =
    ::testing::AddGlobalTestEnvironment(new WineSession);

// Standard input for the child: the read end of a pipe, or a file in `dir`.
struct ChildInput {
    int read_end = -1;
    int write_end = -1;
};

ChildInput open_input(const std::string &dir, const std::string &input, WineInput kind)
{
    ChildInput in;
    if (kind == WineInput::PIPE) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        in.read_end = ends[0];
        in.write_end = ends[1];
        fcntl(in.write_end, F_SETFL, O_NONBLOCK);
        return in;
    }
    std::string name = dir + "/.stdin";
    {
        std::ofstream file(name, std::ios::binary);
        file.write(input.data(), static_cast<std::streamsize>(input.size()));
    }
    in.read_end = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    unlink(name.c_str());
    return in;
}

} // namespace

static RunResult run_wine_once(const std::string &dir, const std::string &exe,
                               const std::vector<std::string> &arguments, const std::string &input,
                               WineInput kind, int timeout_seconds)
{
    if (!session_problem.empty())
        return RunResult{"", "wine session: " + session_problem, -1};
    ChildInput in = open_input(dir, input, kind);
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<std::string> command = {exe};
    command.insert(command.end(), arguments.begin(), arguments.end());
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
    pid_t child = fork();
    if (child == 0) {
        // Its own group, so a run that times out is killed whole.
        setpgid(0, 0);
        signal(SIGPIPE, SIG_DFL);
        dup2(in.read_end, 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        exec_in(dir, SPLYNT_WINE_LOADER, command);
    }
    if (child < 0)
        throw std::runtime_error("fork failed");
    setpgid(child, child);
    close(in.read_end);
    close(out_pipe[1]);
    close(err_pipe[1]);

    RunResult result;
    std::string *sinks[2] = {&result.out, &result.err};
    struct pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in.write_end, POLLOUT, 0}};
    std::size_t fed = 0;
    if (in.write_end >= 0 && input.empty()) {
        close(in.write_end);
        fds[2].fd = -1;
    }
    bool exited = false;
    int status = -1;
    Clock::time_point drained_by = deadline;
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (!exited) {
            int wait_status = 0;
            if (waitpid(child, &wait_status, WNOHANG) == child) {
                exited = true;
                status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
                drained_by = Clock::now() + std::chrono::milliseconds(DRAIN_MS);
            } else if (Clock::now() >= deadline) {
                kill(-child, SIGKILL);
            }
        } else if (Clock::now() >= drained_by) {
            break; // something the program started holds its output open
        }
        if (poll(fds, 3, 20) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i)
            read_ready(fds[i], *sinks[i]);
        if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t put = write(fds[2].fd, input.data() + fed, input.size() - fed);
            if (put > 0)
                fed += static_cast<std::size_t>(put);
            if (fed == input.size() || (put < 0 && errno != EAGAIN && errno != EINTR)) {
                close(fds[2].fd);
                fds[2].fd = -1;
            }
        }
    }
    for (const struct pollfd &fd : fds)
        if (fd.fd >= 0)
            close(fd.fd);
    result.status = exited ? status : wait_until(child, deadline);
    return result;
}

// On a loaded machine wine now and then ends a run with status 1 before the
// program has run at all: not a byte on either handle. splynt writes its
// banner before anything else, so such a run of splynt is wine's failure,
// not the program's, and is made again.
static bool wine_did_not_start_splynt(const std::string &exe, const RunResult &run)
{
    bool splynt = exe.ends_with("splynt.exe") || exe.ends_with("splynt_failing.exe");
    return splynt && run.status == 1 && run.out.empty() && run.err.empty();
}

RunResult run_wine(const std::string &dir, const std::string &exe,
                   const std::vector<std::string> &arguments, const std::string &input,
                   WineInput kind, int timeout_seconds)
{
    RunResult run = run_wine_once(dir, exe, arguments, input, kind, timeout_seconds);
    for (int again = 0; again < 2 && wine_did_not_start_splynt(exe, run); ++again)
        run = run_wine_once(dir, exe, arguments, input, kind, timeout_seconds);
    return run;
}

namespace {

// The steps of a stepped run still to come.
struct StepFeed {
    const std::vector<WineStep> &steps;
    std::size_t next = 0; // the step whose text is awaited
    std::size_t from = 0; // where in the output that text is sought
};

// Takes every step whose text `seen` now holds; false when its keys could
// not be typed.
bool feed_steps(StepFeed &feed, const std::string &seen, int keys_fd)
{
    while (feed.next < feed.steps.size()) {
        const WineStep &step = feed.steps[feed.next];
        std::size_t found = seen.find(step.wait_for, feed.from);
        if (found == std::string::npos)
            return true;
        feed.from = found + step.wait_for.size();
        if (step.action)
            step.action();
        if (!write_fully(keys_fd, step.keys))
            return false;
        ++feed.next;
    }
    return true;
}

std::string pending_step(const StepFeed &feed)
{
    if (feed.next >= feed.steps.size())
        return "";
    return "step " + std::to_string(feed.next + 1) + ": \"" + feed.steps[feed.next].wait_for +
           "\" did not appear";
}

bool echo_is_off(int terminal)
{
    struct termios mode;
    return tcgetattr(terminal, &mode) == 0 && !(mode.c_lflag & ECHO);
}

std::vector<std::string> wine_command(const std::string &exe, const std::vector<std::string> &arguments)
{
    std::vector<std::string> command = {exe};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

} // namespace

// Notes the child's end, or kills it once past `deadline`; false when it has
// ended and its output has had time to drain.
static bool watch_child(pid_t child, Clock::time_point deadline, bool &exited, int &status,
                        Clock::time_point &drained_by, std::string &problem, const StepFeed &feed)
{
    if (exited)
        return Clock::now() < drained_by;
    int wait_status = 0;
    if (waitpid(child, &wait_status, WNOHANG) == child) {
        exited = true;
        status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
        drained_by = Clock::now() + std::chrono::milliseconds(DRAIN_MS);
    } else if (Clock::now() >= deadline) {
        problem = "timed out; " + pending_step(feed);
        kill(-child, SIGKILL);
    }
    return true;
}

SteppedRun run_wine_steps(const std::string &dir, const std::string &exe,
                          const std::vector<std::string> &arguments,
                          const std::vector<WineStep> &steps, int timeout_seconds)
{
    SteppedRun result;
    if (!session_problem.empty()) {
        result.err = "wine session: " + session_problem;
        return result;
    }
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
    pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        signal(SIGPIPE, SIG_DFL);
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        exec_in(dir, SPLYNT_WINE_LOADER, wine_command(exe, arguments));
    }
    if (child < 0)
        throw std::runtime_error("fork failed");
    setpgid(child, child);
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);

    StepFeed feed{steps};
    int keys_fd = in_pipe[1];
    struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    bool exited = false;
    int status = -1;
    Clock::time_point drained_by = deadline;
    for (;;) {
        if (keys_fd >= 0 && (!feed_steps(feed, result.out, keys_fd) || feed.next == steps.size())) {
            close(keys_fd);
            keys_fd = -1;
        }
        if (fds[0].fd < 0 && fds[1].fd < 0)
            break;
        if (!watch_child(child, deadline, exited, status, drained_by, result.problem, feed))
            break;
        if (poll(fds, 2, 20) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i)
            read_ready(fds[i], *sinks[i]);
    }
    for (int fd : {fds[0].fd, fds[1].fd, keys_fd})
        if (fd >= 0)
            close(fd);
    result.status = exited ? status : wait_until(child, deadline);
    if (result.problem.empty())
        result.problem = pending_step(feed);
    return result;
}

static std::string drawn_text(const std::string &drawn, bool clear_rows);

SteppedRun run_wine_on_terminal(const std::string &dir, const std::string &exe,
                                const std::vector<std::string> &arguments,
                                const std::vector<WineStep> &steps, int timeout_seconds)
{
    SteppedRun result;
    if (!session_problem.empty()) {
        result.err = "wine session: " + session_problem;
        return result;
    }
    struct winsize size = {};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
    pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
        signal(SIGPIPE, SIG_DFL);
        exec_in(dir, SPLYNT_WINE_LOADER, wine_command(exe, arguments));
    }
    if (child < 0)
        throw std::runtime_error("forkpty failed");
    fcntl(master, F_SETFD, FD_CLOEXEC);

    StepFeed feed{steps};
    std::string drawn;
    struct pollfd terminal = {master, POLLIN, 0};
    bool exited = false, typing = true;
    int status = -1;
    Clock::time_point drained_by = deadline;
    while (terminal.fd >= 0) {
        // wine's console takes the terminal into a raw mode of its own just
        // after it starts; keys typed before that would be echoed by the
        // terminal itself.
        if (typing && echo_is_off(master) &&
            (!feed_steps(feed, drawn_text(drawn, false), master) || feed.next == steps.size()))
            typing = false;
        if (!watch_child(child, deadline, exited, status, drained_by, result.problem, feed))
            break;
        if (poll(&terminal, 1, 20) < 0 && errno != EINTR)
            break;
        // The end of the terminal's other side reads as EIO.
        read_ready(terminal, drawn);
    }
    if (terminal.fd >= 0)
        close(terminal.fd);
    result.status = exited ? status : wait_until(child, deadline);
    result.out = screen_text(drawn);
    if (result.problem.empty())
        result.problem = pending_step(feed);
    return result;
}

// The text drawn, with or without the rows cleared; the steps seek their
// texts in what was drawn in turn, where nothing is taken back.
static std::string drawn_text(const std::string &drawn, bool clear_rows)
{
    std::string text;
    std::size_t row = 0;        // where the cursor's row starts in `text`
    bool at_row_start = false;  // after a CR: what follows writes over the row
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        char byte = drawn[i];
        if (byte == '\r') {
            at_row_start = true;
            continue;
        }
        if (byte != '\x1b') {
            if (at_row_start && clear_rows && byte != '\n')
                text.resize(row);
            at_row_start = false;
            text.push_back(byte);
            if (byte == '\n')
                row = text.size();
            continue;
        }
        if (i + 1 < drawn.size() && drawn[i + 1] == '[') {
            // A control sequence: parameters, then one final letter.
            std::size_t end = i + 2;
            while (end < drawn.size() && !(drawn[end] >= 0x40 && drawn[end] <= 0x7e))
                ++end;
            std::string parameters = drawn.substr(i + 2, end - i - 2);
            char final = end < drawn.size() ? drawn[end] : '\0';
            if (final == 'C') {
                text.append(parameters.empty() ? 1 : std::stoul(parameters), ' ');
                at_row_start = false;
            } else if (final == 'K' && at_row_start && clear_rows) {
                text.resize(row); // CR, then clear to the end: the row is empty
            }
            i = end;
        } else if (i + 1 < drawn.size() && drawn[i + 1] == ']') {
            // A title: up to BEL or ESC backslash.
            std::size_t end = drawn.find_first_of("\a\x1b", i + 2);
            i = end == std::string::npos ? drawn.size() : end + (drawn[end] == '\x1b' ? 1 : 0);
        } else {
            i += 1 + (i + 1 < drawn.size() && (drawn[i + 1] == '(' || drawn[i + 1] == ')'));
        }
    }
    return text;
}

std::string screen_text(const std::string &drawn)
{
    return drawn_text(drawn, true);
}

std::string with_crlf(const std::string &text)
{
    std::string lines;
    for (char byte : text) {
        if (byte == '\n')
            lines.push_back('\r');
        lines.push_back(byte);
    }
    return lines;
}

std::string windows_path(const std::string &path)
{
    std::string name = "Z:" + path;
    for (char &byte : name)
        if (byte == '/')
            byte = '\\';
    return name;
}

std::vector<std::string> imported_dlls(const std::string &exe)
{
    RunResult dump = run_program_in(".", "x86_64-w64-mingw32-objdump", {"-p", exe});
    std::vector<std::string> names;
    const std::string label = "DLL Name: ";
    for (std::size_t at = dump.out.find(label); at != std::string::npos; at = dump.out.find(label, at)) {
        at += label.size();
        names.push_back(dump.out.substr(at, dump.out.find('\n', at) - at));
    }
    return names;
}

DriveLock::DriveLock(char letter)
{
    std::string name = std::string("drive-") + static_cast<char>(std::tolower(letter));
    fd_ = open_lock(name);
    if (fd_ >= 0 && !take_lock(fd_, LOCK_EX)) {
        close(fd_);
        fd_ = -1;
    }
}

DriveLock::~DriveLock()
{
    if (fd_ >= 0)
        close(fd_);
}

WineDrive::WineDrive(char letter, const std::string &directory)
    : lock_(letter), link_(drive_link(letter))
{
    if (!lock_.held()) {
        problem_ = "cannot lock drive " + std::string(1, letter);
        return;
    }
    char target[4096];
    ssize_t length = readlink(link_.c_str(), target, sizeof target - 1);
    if (length > 0)
        previous_.assign(target, static_cast<std::size_t>(length));
    put_in(directory);
}

void WineDrive::put_in(const std::string &directory)
{
    // Made beside and renamed over, so the letter is never missing.
    problem_.clear();
    std::string fresh = link_ + ".new";
    unlink(fresh.c_str());
    if (symlink(directory.c_str(), fresh.c_str()) != 0 || rename(fresh.c_str(), link_.c_str()) != 0)
        problem_ = "cannot map drive " + link_ + ": " + std::strerror(errno);
}

void WineDrive::take_out()
{
    unlink(link_.c_str());
}

WineDrive::~WineDrive()
{
    unlink(link_.c_str());
    if (!previous_.empty() && symlink(previous_.c_str(), link_.c_str()) != 0) {
        // The next session's start puts E: back; other letters stay unmapped.
    }
}

SmallDrive::SmallDrive(int64_t bytes) : lock_('E'), path_(drive_e_dir()), disk_(path_, bytes)
{
}
