// A run that waits at disk prompts, for tests that change what is mounted
// where while the program waits.
#pragma once

#include <functional>
#include <sys/types.h>
#include <string>
#include <vector>

#include "run_result.h"

// Runs splynt with standard output on a pseudo-terminal, so that each disk
// prompt shows before its key wait (a pipe would hold it in the buffer), and
// standard input on a pipe that first carries `answers`. At the k-th prompt
// (from 1) `at_prompt(k)` runs, and what it returns goes down the pipe: the
// key, and any answers to the questions that follow. Every wait is bounded;
// a run that stalls is killed. `as_nobody`: splynt runs as the user nobody,
// whom a disk does not give its reserved blocks.
RunResult run_with_prompts(const std::string &dir, const std::vector<std::string> &arguments,
                           const std::string &answers,
                           const std::function<std::string(int)> &at_prompt, bool as_nobody = false);

// The process of the run going on, for an `at_prompt` that sends it a signal.
extern pid_t prompted_process;
