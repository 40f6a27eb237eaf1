/*
 * Runs a program as a child process inside a given directory and collects its output, errors and
 * exit status, with scratch directories for the tests to run it in. The run functions all lead to
 * one routine, which applies the requested limits between fork and exec, drains both output pipes
 * and only then collects the exit status. The functions at the end tell whether a directory lies
 * on the disk mounted at / and which first pause to expect there.
 */
#include "run_splynt.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

TempDir::TempDir() : path_(make_temp_dir()) {}

TempDir::~TempDir()
{
    remove_tree(path_);
}

void TempDir::write(const std::string &name, const std::string &bytes) const
{
    write_file(file(name), bytes);
}

std::string TempDir::read(const std::string &name) const
{
    return read_file(file(name));
}

// Uses lstat, so a symbolic link counts as existing even when its target is gone.
bool TempDir::exists(const std::string &name) const
{
    struct stat st;
    return lstat(file(name).c_str(), &st) == 0;
}

// Not recursive: only regular files directly in `path` are read. Links, directories and FIFOs are
// skipped, and a directory that cannot be opened gives an empty map.
std::map<std::string, std::string> files_in(const std::string &path)
{
    std::map<std::string, std::string> found;
    DIR *dir = opendir(path.c_str());
    if (!dir)
        return found;
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name, full = path + "/" + name;
        struct stat st;
        if (lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            found[name] = read_file(full);
    }
    closedir(dir);
    return found;
}

std::map<std::string, std::string> TempDir::files() const
{
    return files_in(path_);
}

// Must run in a forked child, as it never returns: 126 means the directory could not be entered,
// 127 that the program could not be started. _exit keeps the child from flushing stdio buffers
// copied from the test.
void exec_in(const std::string &dir, const std::string &program,
             const std::vector<std::string> &arguments)
{
    if (chdir(dir.c_str()) != 0)
        _exit(126);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(program.c_str(), argv.data());
    _exit(127);
}

static RunResult run_child(const std::string &dir, const std::string &program,
                           const std::vector<std::string> &arguments, const std::string &input,
                           const ChildLimits &limits)
{
    std::string input_file = dir + "/.stdin";
    {
        std::ofstream in(input_file, std::ios::binary);
        in.write(input.data(), static_cast<std::streamsize>(input.size()));
    }
    int out_pipe[2], err_pipe[2], in_pipe[2] = {-1, -1};
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0 ||
        (limits.input_through_pipe && pipe(in_pipe) != 0))
        throw std::runtime_error("pipe failed");
    pid_t child = fork();
    if (child == 0) {
        // Opened before exec_in changes directory, so a relative `dir` still resolves. The file is
        // unlinked once open and stays readable through the descriptor, so it does not turn up
        // among the run's files.
        int in = limits.input_fd >= 0          ? dup(limits.input_fd)
                 : limits.input_through_pipe ? in_pipe[0]
                                             : open(input_file.c_str(), O_RDONLY);
        unlink(input_file.c_str());
        dup2(in, 0);
        // With its own copy of the write end open, the child would never see the end of its input.
        if (limits.input_through_pipe)
            close(in_pipe[1]);
        if (limits.no_terminal)
            setsid();
        int broken[2];
        // The file must already exist, as there is no O_CREAT. With stdout sent here or to the
        // closed pipe, result.out stays empty.
        if (!limits.stdout_file.empty())
            dup2(open(limits.stdout_file.c_str(), O_WRONLY), 1);
        else if (limits.stdout_to_closed_pipe && pipe(broken) == 0 && close(broken[0]) == 0)
            dup2(broken[1], 1);
        else
            dup2(out_pipe[1], 1);
        // An ignored signal stays ignored across exec, and the test itself ignores SIGPIPE once it
        // has fed a pipe, so the disposition is set either way.
        signal(SIGPIPE, limits.ignore_sigpipe ? SIG_IGN : SIG_DFL);
        // Comes after descriptor 1 is settled, so that stderr follows stdout to whichever target
        // was chosen.
        dup2(limits.stderr_to_stdout ? 1 : err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        close(out_pipe[1]);
        close(err_pipe[1]);
        close(in);
        if (limits.file_size >= 0) {
            struct rlimit limit = {static_cast<rlim_t>(limits.file_size),
                                   static_cast<rlim_t>(limits.file_size)};
            signal(SIGXFSZ, SIG_DFL);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(126);
        }
        if (limits.stack_size >= 0) {
            struct rlimit limit = {static_cast<rlim_t>(limits.stack_size),
                                   static_cast<rlim_t>(limits.stack_size)};
            if (setrlimit(RLIMIT_STACK, &limit) != 0)
                _exit(126);
        }
        if (limits.close_stdin)
            close(0);
        if (limits.close_stdout)
            close(1);
        if (limits.close_stderr)
            close(2);
        exec_in(dir, program, arguments);
    }
    // The reads below reach end of file only when no write end is left open, the parent's own
    // included.
    close(out_pipe[1]);
    close(err_pipe[1]);
    std::thread feeder;
    if (limits.input_through_pipe) {
        // The program may stop reading before the feed is through.
        signal(SIGPIPE, SIG_IGN);
        close(in_pipe[0]);
        unlink(input_file.c_str());
        StreamFeed feed = limits.feed;
        feed.bytes = input;
        // The thread gets its own copy of `feed`, which goes out of scope here.
        feeder = std::thread(write_feed, in_pipe[1], feed);
    }
    RunResult result;
    // Read both pipes together so neither can fill and stall the child.
    struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    int waited_ms = 0;
    bool killed = false;
    // Only idle 100 ms waits count, and output does not reset them: a timeout of 2 seconds kills
    // the child at the 20th. Without a timeout the first idle call would kill (100 >= 0), so the
    // wait is then -1, unbounded.
    read_streams(fds, sinks, 2, limits.timeout_seconds > 0 ? 100 : -1, [&](bool idle) {
        if (idle && !killed && (waited_ms += 100) >= limits.timeout_seconds * 1000) {
            kill(child, SIGKILL);
            killed = true;
        }
        return true;
    });
    // Waiting before the pipes are drained could hang, with the child blocked on a full one.
    result.status = wait_for_exit(child);
    if (feeder.joinable())
        feeder.join();
    return result;
}

RunResult run_program_in(const std::string &dir, const std::string &program,
                         const std::vector<std::string> &arguments, const std::string &input)
{
    return run_child(dir, program, arguments, input, ChildLimits{});
}

RunResult run_program_limited(const std::string &dir, const std::string &program,
                              const std::vector<std::string> &arguments, const std::string &input,
                              const ChildLimits &limits)
{
    return run_child(dir, program, arguments, input, limits);
}

RunResult run_splynt_limited(const TempDir &dir, const std::vector<std::string> &arguments,
                             const std::string &input, const ChildLimits &limits)
{
    return run_child(dir.path(), SPLYNT_BINARY, arguments, input, limits);
}

RunResult run_splynt(const TempDir &dir, const std::vector<std::string> &arguments,
                     const std::string &input)
{
    return run_program_in(dir.path(), SPLYNT_BINARY, arguments, input);
}

// Climbs from the resolved path to the nearest mount point. With a disk mounted on /tmp, /tmp/x
// stops at /tmp and gives false; with none it climbs on to / and gives true.
bool on_root_disk(const std::string &directory)
{
    char *resolved = realpath(directory.c_str(), nullptr);
    if (!resolved)
        return false;
    std::string path = resolved;
    std::free(resolved);
    for (;;) {
        struct statx about;
        if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS, &about) != 0)
            return false;
        if (about.stx_attributes & STATX_ATTR_MOUNT_ROOT)
            return path == "/";
        std::size_t slash = path.rfind('/');
        // For "/tmp" the slash is at 0 and substr would give an empty path, hence the explicit
        // "/".
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
}

// `directory` decides whether a pause is expected; `shown` only goes into its text.
FirstPause first_pause_in(const std::string &directory, const std::string &shown)
{
    if (!on_root_disk(directory))
        return FirstPause{};
    return FirstPause{on_system_disk(shown), WRITE_ANYWAY + "Y\n", "y"};
}

FirstPause first_pause_in_test_directory(const std::string &shown)
{
    TempDir probe;
    return first_pause_in(probe.path(), shown);
}
