/*
 * Starts the program as a child with a pipe on each standard stream and lets a test talk to it. A
 * reader thread gathers both outputs under lock_, while the test's thread searches or copies them.
 * Ending the child comes before joining the reader, which runs until the output pipes close.
 */
#include "pipe_run.h"

#include <chrono>
#include <csignal>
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
        // A copy of keys[1] left open in the child would keep its own standard input from ever
        // ending.
        for (int fd : {keys[0], keys[1], out[0], out[1], err[0], err[1]})
            close(fd);
        exec_in(dir.path(), SPLYNT_BINARY, arguments);
    }
    // The parent must drop its write ends too, or the reader would never see the outputs close.
    close(keys[0]);
    close(out[1]);
    close(err[1]);
    keys_ = keys[1];
    reader_ = std::thread(&PipeRun::collect, this, out[0], err[0]);
}

PipeRun::~PipeRun()
{
    // finish sets child_ to -1, so a collected run is not ended twice.
    if (child_ > 0)
        end_child(child_, std::chrono::milliseconds(0));
    if (keys_ >= 0)
        close(keys_);
    if (reader_.joinable())
        reader_.join();
}

// Reads both streams until the program has closed them, handing on what
// came after each wait under the lock.
void PipeRun::collect(int out_fd, int err_fd)
{
    struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string out, err;
    std::string *sinks[2] = {&out, &err};
    read_streams(fds, sinks, 2, -1, [&](bool) {
        std::lock_guard<std::mutex> hold(lock_);
        out_ += out;
        err_ += err;
        out.clear();
        err.clear();
        return true;
    });
}

bool PipeRun::wait_for(const std::string &text, int seconds)
{
    return wait_until(
        [&] {
            std::lock_guard<std::mutex> hold(lock_);
            std::size_t found = out_.find(text, seen_);
            // Moves past the match: "ab" found at 3 makes it 5, so a repeated question needs a new
            // appearance.
            if (found != std::string::npos)
                seen_ = found + text.size();
            return found != std::string::npos;
        },
        std::chrono::seconds(seconds));
}

void PipeRun::type(const std::string &keys)
{
    if (write(keys_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        throw std::runtime_error("the program stopped reading keys");
}

RunResult PipeRun::finish(int seconds)
{
    // Comes first so that a program waiting for keys sees the end of input and can finish by
    // itself.
    close_input();
    RunResult result;
    result.status = end_child(child_, std::chrono::seconds(seconds));
    child_ = -1;
    reader_.join();
    // Needs no lock, as the reader has ended.
    result.out = out_;
    result.err = err_;
    return result;
}

std::string PipeRun::output()
{
    std::lock_guard<std::mutex> hold(lock_);
    return out_ + err_;
}

void PipeRun::close_input()
{
    if (keys_ >= 0)
        close(keys_);
    // Keeps the destructor from closing the descriptor again.
    keys_ = -1;
}

void PipeRun::send_signal(int number)
{
    kill(child_, number);
}
