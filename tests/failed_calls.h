// Runs the built splynt under strace with chosen system calls made to fail,
// so that every check of a call's result can be seen at work:
//
//   RunResult result = run_splynt_with_failures(dir, {"in", "p", "/S30/X"},
//                                               {{"close", "p.001"}});
//
// makes the first close of p.001 fail with EIO. A failure names the call as
// strace does (pread64, newfstatat), the file it acts on as splynt names it
// in `dir` (by name or by an open descriptor), and which of the calls of
// that kind on that file fails. Each failure is found by a run that traces
// the calls up to it, with the failures before it in place, so no count
// depends on the calls the loader or the libraries make.
#pragma once

#include <string>
#include <vector>

#include "run_splynt.h"

struct FailedCall {
    std::string call;        // the system call, as strace names it
    std::string file;        // the file it acts on; a trailing * matches any end of name
    int occurrence = 1;      // the first such call on that file, or a later one
    std::string error = "EIO"; // or a signal ("SIGTERM"), sent as the call begins
};

// Empty when strace can make calls fail here; otherwise why not.
std::string call_failures_unavailable();

// Runs splynt like run_splynt, with each of `failures` in place.
RunResult run_splynt_with_failures(const TempDir &dir, const std::vector<std::string> &arguments,
                                   const std::vector<FailedCall> &failures,
                                   const std::string &input = "");
