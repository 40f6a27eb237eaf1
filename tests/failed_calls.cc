#include "failed_calls.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

static const char STRACE[] = "strace";

// Under the sanitizers the leak check at exit cannot run while strace
// traces the process; everything else of them stays on.
static std::vector<std::string> sanitizer_settings()
{
    const char *options = std::getenv("ASAN_OPTIONS");
    std::string value = options && *options ? std::string(options) + ":" : "";
    return {"-E", "ASAN_OPTIONS=" + value + "detect_leaks=0"};
}

// The calls traced: those that fail and the one sought. strace injects only
// into calls it traces.
static std::string traced_calls(const std::vector<FailedCall> &failures, const std::string &sought)
{
    std::string calls = sought;
    for (const FailedCall &failure : failures)
        calls += (calls.empty() ? "" : ",") + failure.call;
    return calls;
}

// strace's arguments before the program's: the failures at the counts
// found, and, with `log`, a trace of every traced call with its files.
static std::vector<std::string> strace_arguments(const std::vector<FailedCall> &failures,
                                                 const std::vector<int> &counts,
                                                 const std::string &sought, const std::string &log)
{
    std::vector<std::string> arguments = {"-qq", "-o", log.empty() ? "/dev/null" : log};
    if (!log.empty())
        arguments.insert(arguments.end(), {"-y", "-s", "4096"});
    arguments.insert(arguments.end(), {"-e", "trace=" + traced_calls(failures, sought)});
    for (std::size_t k = 0; k < counts.size(); ++k) {
        // A signal comes as the call begins, which then runs as it would.
        const std::string &error = failures[k].error;
        std::string what = error.starts_with("SIG") ? ":signal=" : ":error=";
        arguments.insert(arguments.end(), {"-e", "inject=" + failures[k].call + what + error +
                                                     ":when=" + std::to_string(counts[k])});
    }
    std::vector<std::string> settings = sanitizer_settings();
    arguments.insert(arguments.end(), settings.begin(), settings.end());
    arguments.push_back(SPLYNT_BINARY);
    return arguments;
}

// Whether a line of the trace acts on `file` in `dir`: by name, as splynt
// gave it, or by a descriptor, which strace shows with its full path.
static bool acts_on(const std::string &line, const TempDir &dir, const std::string &file)
{
    bool any_end = !file.empty() && file.back() == '*';
    std::string name = any_end ? file.substr(0, file.size() - 1) : file;
    std::string end = any_end ? "" : "\"";
    // A descriptor's path is the file's own, without a leading "./".
    std::string path = dir.file(name.compare(0, 2, "./") == 0 ? name.substr(2) : name);
    return line.find("\"" + name + end) != std::string::npos ||
           line.find("\"" + path + end) != std::string::npos ||
           line.find("<" + path + (any_end ? "" : ">")) != std::string::npos;
}

// Which call of its kind, counted from the start, `failure` is in the trace
// `log`; 0 when the run made no such call.
static int count_in_trace(const std::string &log, const TempDir &dir, const FailedCall &failure)
{
    std::istringstream lines(read_file(log));
    std::string line;
    int count = 0, on_file = 0;
    while (std::getline(lines, line)) {
        if (line.compare(0, failure.call.size() + 1, failure.call + "(") != 0)
            continue;
        ++count;
        if (acts_on(line, dir, failure.file) && ++on_file == failure.occurrence)
            return count;
    }
    return 0;
}

// The directory as it was before the first run, put back before each later one.
static void copy_tree(const std::string &from, const std::string &to)
{
    const char *script = "rm -rf \"$2\"/* \"$2\"/.[!.]* && cp -a \"$1\"/. \"$2\"";
    RunResult copied = run_program_in("/", "sh", {"-c", script, "sh", from, to});
    if (copied.status != 0)
        throw std::runtime_error("cannot copy " + from + ": " + copied.err);
}

std::string call_failures_unavailable()
{
    static const std::string reason = [] {
        TempDir dir;
        RunResult probe = run_program_in(dir.path(), STRACE,
                                         {"-qq", "-o", "/dev/null", "-e", "trace=getpid", "-e",
                                          "inject=getpid:retval=7", "true"});
        if (probe.status == 127)
            return std::string("strace is missing");
        if (probe.status != 0)
            return "strace cannot trace here: " + probe.err;
        return std::string();
    }();
    return reason;
}

RunResult run_splynt_with_failures(const TempDir &dir, const std::vector<std::string> &arguments,
                                   const std::vector<FailedCall> &failures, const std::string &input)
{
    TempDir saved, trace;
    copy_tree(dir.path(), saved.path());
    std::vector<int> counts;
    for (const FailedCall &failure : failures) {
        std::vector<std::string> traced =
            strace_arguments(failures, counts, failure.call, trace.file("log"));
        traced.insert(traced.end(), arguments.begin(), arguments.end());
        run_program_in(dir.path(), STRACE, traced, input);
        copy_tree(saved.path(), dir.path());
        int count = count_in_trace(trace.file("log"), dir, failure);
        if (count == 0)
            throw std::runtime_error("splynt made no " + failure.call + " call on " + failure.file);
        counts.push_back(count);
    }
    std::vector<std::string> run = strace_arguments(failures, counts, "", "");
    run.insert(run.end(), arguments.begin(), arguments.end());
    return run_program_in(dir.path(), STRACE, run, input);
}
