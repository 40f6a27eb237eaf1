/*
 * Collects a child's output through poll and turns its end into one number. read_streams goes
 * round until read_ready has closed every stream; wait_for_exit and end_child reap the child and
 * pass its wait status through exit_status. A child can be reaped only once, so a caller uses one
 * of these two.
 */
#include "child_wait.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

bool read_ready(struct pollfd &fd, std::string &sink)
{
    // At the end of a pipe poll may report POLLHUP without POLLIN, and the read is what shows that
    // nothing is left.
    if (fd.fd < 0 || !(fd.revents & (POLLIN | POLLHUP | POLLERR)))
        return false;
    char chunk[65536];
    ssize_t got = read(fd.fd, chunk, sizeof chunk);
    if (got > 0) {
        sink.append(chunk, static_cast<std::size_t>(got));
        return false;
    }
    if (got < 0 && errno == EINTR)
        return false;
    close(fd.fd);
    // poll skips negative descriptors, so the array keeps its places and sinks[i] still belongs to
    // fds[i].
    fd.fd = -1;
    return true;
}

void read_streams(struct pollfd *fds, std::string *const *sinks, int count, int wait_ms,
                  const std::function<bool(bool idle)> &after_round)
{
    int open_streams = count;
    while (open_streams > 0) {
        int ready = poll(fds, static_cast<nfds_t>(count), wait_ms);
        if (ready < 0 && errno != EINTR)
            return;
        for (int i = 0; i < count; ++i)
            if (read_ready(fds[i], *sinks[i]))
                --open_streams;
        if (!after_round(ready == 0))
            return;
    }
}

int exit_status(int wait_status)
{
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

int wait_for_exit(pid_t child)
{
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return exit_status(status);
}

int end_child(pid_t child, std::chrono::milliseconds limit)
{
    int status = 0;
    if (wait_until([&] { return waitpid(child, &status, WNOHANG) == child; }, limit))
        return exit_status(status);
    // Not reaped yet, the child still holds its process number, so the signal reaches no other
    // process.
    kill(child, SIGKILL);
    return wait_for_exit(child);
}

std::string process_status_field(pid_t process, const std::string &field)
{
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return line.substr(line.find_first_not_of(" \t", field.size() + 1));
    return "";
}
