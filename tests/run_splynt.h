// Runs the built splynt in a fresh temporary directory, as a user would.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "child_wait.h"    // reading a child's streams, waiting for its end
#include "program_texts.h" // BANNER, USAGE and the program's other texts
#include "run_result.h"    // what a run gave
#include "stream_feed.h"   // an input fed through a pipe
#include "test_data.h"     // inputs and file helpers

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    void write(const std::string &name, const std::string &bytes) const;
    std::string read(const std::string &name) const;
    bool exists(const std::string &name) const;
    // Every regular file in the directory, by name, with its contents.
    std::map<std::string, std::string> files() const;

private:
    std::string path_;
};

// Every regular file in the directory `path`, by name, with its contents.
std::map<std::string, std::string> files_in(const std::string &path);

// Runs splynt with `arguments` in `dir`, `input` piped to standard input.
RunResult run_splynt(const TempDir &dir, const std::vector<std::string> &arguments,
                     const std::string &input = "");

// The first disk pause of a split asks before it writes onto the disk that
// holds "/", where most test directories are: what it adds for the
// directory `directory` (shown as `shown`), answered yes.
struct FirstPause {
    std::string err; // its reason line; "" where it does not ask
    std::string out; // the question and its answer
    std::string key; // the answer, typed after the first prompt's key
};
FirstPause first_pause_in(const std::string &directory, const std::string &shown);
// The same for a test directory, as TempDir makes them.
FirstPause first_pause_in_test_directory(const std::string &shown);

// True when the nearest mount point at or above `directory` is "/".
bool on_root_disk(const std::string &directory);

// Limits and streams the child takes on before it runs the program.
struct ChildLimits {
    long long file_size = -1;   // RLIMIT_FSIZE in bytes; -1 leaves it as it is
    long long stack_size = -1;  // RLIMIT_STACK in bytes; -1 leaves it as it is
    int timeout_seconds = 0;    // the child is killed after this long; 0 waits for ever
    bool close_stdin = false;   // the program starts with descriptor 0 closed
    bool close_stdout = false;  // 1 closed
    bool close_stderr = false;  // 2 closed
    bool stderr_to_stdout = false; // 2>&1: both streams in `out`, in order
    std::string stdout_file;    // standard output opened on this file instead
    bool stdout_to_closed_pipe = false; // a pipe whose reader has gone
    bool ignore_sigpipe = false;        // started with SIGPIPE ignored
    bool input_through_pipe = false;    // `input` comes down a pipe, not from a file
    StreamFeed feed;                    // how it comes, with input_through_pipe
    bool no_terminal = false;           // a new session: no controlling terminal
    int input_fd = -1;                  // standard input is this descriptor (a socket, a pipe)
};

// Runs splynt like run_splynt, under `limits`. SIGXFSZ is back at its default
// in the child, so only the program's own handling can keep it alive.
RunResult run_splynt_limited(const TempDir &dir, const std::vector<std::string> &arguments,
                             const std::string &input, const ChildLimits &limits);

// Runs any program the same way (for GNU split, cat, or a second build).
RunResult run_program_in(const std::string &dir, const std::string &program,
                         const std::vector<std::string> &arguments, const std::string &input = "");
RunResult run_program_limited(const std::string &dir, const std::string &program,
                              const std::vector<std::string> &arguments, const std::string &input,
                              const ChildLimits &limits);

// For a child after fork: runs `program` (looked up on PATH when it has no
// slash) with `arguments` in `dir`. Exits 126 when `dir` cannot be entered,
// 127 when the program cannot be run.
[[noreturn]] void exec_in(const std::string &dir, const std::string &program,
                          const std::vector<std::string> &arguments);
