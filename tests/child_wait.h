// Waiting on a test's child process: reading its streams as they fill,
// bounded waits, and its end as the tests report it.
#pragma once

#include <chrono>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <thread>

// Reads what the polled descriptor `fd` has ready onto `sink`. At its end,
// or when the read fails, closes it, sets fd.fd to -1 and returns true.
bool read_ready(struct pollfd &fd, std::string &sink);

// Reads each of `count` polled streams onto its sink until every one has
// ended, so that no pipe fills and stalls the child. Each poll waits up to
// `wait_ms` (-1: for ever); after it and its reads `after_round(idle)` runs,
// `idle` when nothing came in time, and reading stops when it returns false.
void read_streams(struct pollfd *fds, std::string *const *sinks, int count, int wait_ms,
                  const std::function<bool(bool idle)> &after_round);

// Runs `step` until `ready()` holds; false when `limit` passed first.
template <typename Ready, typename Step>
bool wait_until(Ready ready, std::chrono::milliseconds limit, Step step)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        step();
    }
    return true;
}

// The same, looking again every two milliseconds.
template <typename Ready>
bool wait_until(Ready ready, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    return wait_until(ready, limit,
                      [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
}

// A status from waitpid as the tests give it: the exit status, or 128 plus
// the number of the signal that ended the child.
int exit_status(int wait_status);

// Waits for `child` to end; its exit_status.
int wait_for_exit(pid_t child);

// Waits up to `limit` for `child` to end, killing it when it has not; its
// exit_status (128 + 9 when it was killed).
int end_child(pid_t child, std::chrono::milliseconds limit);

// A field of /proc/PID/status ("TracerPid"), or "" when it cannot be read.
std::string process_status_field(pid_t process, const std::string &field);
