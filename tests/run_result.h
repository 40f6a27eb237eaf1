// What one run of the program gave, however it was run.
#pragma once

#include <string>

struct RunResult {
    std::string out;
    std::string err;
    int status = -1; // exit status, or 128 + signal number
};
