// Runs the built splynt with pipes on all three streams, so a test can wait
// for each question before it answers, as a program driving splynt would.
//
//   PipeRun run(dir, {"in", "out"});
//   ASSERT_TRUE(run.wait_for(LIMIT_QUESTION)) << run.output();
//   run.type("S");
//   RunResult result = run.finish();
//
// Every wait is bounded; a run still going at the end is killed.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "run_splynt.h"

class PipeRun {
public:
    PipeRun(const TempDir &dir, const std::vector<std::string> &arguments);
    ~PipeRun();
    PipeRun(const PipeRun &) = delete;
    PipeRun &operator=(const PipeRun &) = delete;

    // Waits until `text` appears on standard output after the text the last
    // wait found; false when it has not come within `seconds`.
    bool wait_for(const std::string &text, int seconds = 10);
    // Writes keys to standard input.
    void type(const std::string &keys);
    // Sends splynt the signal `number`.
    void send_signal(int number);
    // Ends standard input, so that a split of it reads to its end.
    void close_input();
    // splynt's process, for a tracer to attach to.
    pid_t pid() const { return child_; }
    // Closes standard input and collects the run; a run still going after
    // `seconds` is killed and shows as 128 + 9.
    RunResult finish(int seconds = 20);
    // What standard output and standard error hold so far.
    std::string output();

private:
    void collect(int out_fd, int err_fd);

    pid_t child_ = -1;
    int keys_ = -1;
    std::thread reader_;
    std::mutex lock_;
    std::string out_, err_;
    std::size_t seen_ = 0;
};
