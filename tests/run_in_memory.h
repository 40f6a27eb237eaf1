// Runs the program's flow inside the test, on the files of the memory disk
// and at the memory console: the same run as the built program's, from the
// banner to the last output closed, with no process, file or terminal of
// the system, so that a table of thousands of runs takes seconds.
//
//   reset_memory_disk();
//   put_file("in", input);
//   RunResult result = run_in_memory({"in", "part", "/S1/L/X"});
//   std::map<std::string, std::string> files = memory_files();
#pragma once

#include <string>
#include <vector>

#include "memory_disk.h"
#include "run_result.h"

// Runs splynt with `arguments`, `keys` typed at its questions (Esc once
// they run out). The files stay on the memory disk for the test to read.
RunResult run_in_memory(const std::vector<std::string> &arguments, const std::string &keys = "");
