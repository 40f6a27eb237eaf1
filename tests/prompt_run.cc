/*
 * Runs the program with standard output on a pseudo-terminal but standard input and error on
 * pipes, and feeds it keys as its disk prompts appear. The answers go in up front; after that,
 * each new prompt in the collected output calls at_prompt with its number, from 1, and the string
 * it returns is typed.
 */
#include "prompt_run.h"

#include <csignal>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

#include "run_splynt.h"

pid_t prompted_process = -1;

RunResult run_with_prompts(const std::string &dir, const std::vector<std::string> &arguments,
                           const std::string &answers,
                           const std::function<std::string(int)> &at_prompt, bool as_nobody)
{
    struct termios raw;
    cfmakeraw(&raw);
    int master, slave;
    int in_pipe[2], err_pipe[2];
    if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0 || pipe(in_pipe) != 0 ||
        pipe(err_pipe) != 0)
        throw std::runtime_error("openpty or pipe failed");
    pid_t child = fork();
    if (child == 0) {
        dup2(in_pipe[0], 0);
        dup2(slave, 1);
        dup2(err_pipe[1], 2);
        // A copy of in_pipe[1] kept here would stop the child from ever seeing end of input.
        for (int fd : {master, slave, in_pipe[0], in_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        // Groups go first: after setuid the process may no longer change them.
        const uid_t nobody = 65534;
        if (as_nobody && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
            _exit(126);
        exec_in(dir, SPLYNT_BINARY, arguments);
    }
    // Set before the reading starts, so at_prompt can already use it.
    prompted_process = child;
    close(slave);
    close(in_pipe[0]);
    close(err_pipe[1]);
    if (write(in_pipe[1], answers.data(), answers.size()) != static_cast<ssize_t>(answers.size()))
        throw std::runtime_error("cannot pipe the answers");
    RunResult result;
    const std::string prompt_end = " and press any key.\a";
    int prompts = 0;
    struct pollfd fds[2] = {{master, POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    bool stalled = false;
    read_streams(fds, sinks, 2, 20000, [&](bool idle) {
        if (idle) {
            stalled = true;
            return false;
        }
        // Counts from the start each time, since a prompt may arrive in parts. With 1 answered and
        // 2 found, only at_prompt(2) runs.
        std::size_t seen = 0, count = 0;
        while ((seen = result.out.find(prompt_end, seen)) != std::string::npos) {
            ++count;
            seen += prompt_end.size();
        }
        while (prompts < static_cast<int>(count)) {
            ++prompts;
            std::string keys = at_prompt(prompts);
            if (write(in_pipe[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
                break;
        }
        return true;
    });
    close(in_pipe[1]);
    for (int fd : {fds[0].fd, fds[1].fd})
        if (fd >= 0)
            close(fd);
    // Without the kill, the wait below could hang on a silent child.
    if (stalled)
        kill(child, SIGKILL);
    result.status = wait_for_exit(child);
    return result;
}

