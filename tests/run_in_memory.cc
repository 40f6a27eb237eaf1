/*
 * Feeds the keys, runs the program's flow in-process, then gathers its status and output.
 */
#include "run_in_memory.h"

#include "memory_console.h"
#include "run/flow.h"

RunResult run_in_memory(const std::vector<std::string> &arguments, const std::string &keys)
{
    // Holds pointers into `arguments`, which must outlive the run.
    std::vector<const char *> argv = {"splynt"};
    for (const std::string &argument : arguments)
        argv.push_back(argument.c_str());
    feed_keys(keys);
    RunResult result;
    try {
        result.status = run_program(static_cast<int>(argv.size()), argv.data());
    } catch (const ProcessEnded &ended) {
        // Ending by exception still reaches the output collection below.
        result.status = ended.status;
    }
    result.out = written_out();
    result.err = written_err();
    return result;
}
