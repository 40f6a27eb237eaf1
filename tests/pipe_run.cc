#include "pipe_run.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

PipeRun::PipeRun(const TempDir &dir, const std::vector<std::string> &arguments)
{
    // A key typed after the program ended must not end the test.
    signal(SIGPIPE, SIG_IGN);
    int keys[2], out[2], err[2];
    if (pipe(keys) != 0 || pipe(out) != 0 || pipe(err) != 0)
        throw std::runtime_error("pipe failed");
    child_ = fork();
    if (child_ == 0) {
        signal(SIGPIPE, SIG_DFL);
        dup2(keys[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {keys[0], keys[1], out[0], out[1], err[0], err[1]})
            close(fd);
        exec_in(dir.path(), SPLYNT_BINARY, arguments);
    }
    close(keys[0]);
    close(out[1]);
    close(err[1]);
    keys_ = keys[1];
    reader_ = std::thread(&PipeRun::collect, this, out[0], err[0]);
}

PipeRun::~PipeRun()
{
    if (child_ > 0) {
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }
    if (keys_ >= 0)
        close(keys_);
    if (reader_.joinable())
        reader_.join();
}

// Reads both streams until the program has closed them.
void PipeRun::collect(int out_fd, int err_fd)
{
    struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string *sinks[2] = {&out_, &err_};
    int open_pipes = 2;
    while (open_pipes > 0) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            std::string got;
            if (read_ready(fds[i], got))
                --open_pipes;
            std::lock_guard<std::mutex> hold(lock_);
            sinks[i]->append(got);
        }
    }
}

bool PipeRun::wait_for(const std::string &text, int seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            std::size_t found = out_.find(text, seen_);
            if (found != std::string::npos) {
                seen_ = found + text.size();
                return true;
            }
        }
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void PipeRun::type(const std::string &keys)
{
    if (write(keys_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        throw std::runtime_error("the program stopped reading keys");
}

RunResult PipeRun::finish(int seconds)
{
    close(keys_);
    keys_ = -1;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (waitpid(child_, &status, WNOHANG) != child_) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child_, SIGKILL);
            waitpid(child_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    child_ = -1;
    reader_.join();
    RunResult result;
    result.out = out_;
    result.err = err_;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string PipeRun::output()
{
    std::lock_guard<std::mutex> hold(lock_);
    return out_ + err_;
}
