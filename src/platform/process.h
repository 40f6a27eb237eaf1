// The process: its start, its signals and its end.
#pragma once

#include <cstdint>

// Makes sure descriptors 0, 1 and 2 are open, so no file of the run can take
// the number of a console stream, and sets the signal handling that keeps
// the terminal and the user's directory sane. Called first, once.
void setup_process();

// The program's arguments as UTF-8, the program's name first, from what the
// system passed to main (`count` and `argv`); `count` becomes their number.
const char *const *program_arguments(int &count, char **argv);

// Ends a run that failed, with exit status 1: standard output is flushed
// and the empty output this run created last, if it is still there, goes.
[[noreturn]] void end_failed_run();

// Ends the process with `status`, flushing standard output and keeping
// every output.
[[noreturn]] void end_process(int status);

// The value of the environment variable `name`, or nullptr when it is not set.
const char *environment_value(const char *name);

// Milliseconds on a clock that only goes forward, for rates and pacing.
int64_t elapsed_milliseconds();
