/*
 * Process and console are set up before run_program, whose result end_process receives.
 */
#include "platform/console.h"
#include "platform/process.h"
#include "run/flow.h"

int main(int argc, char **argv)
{
    setup_process();
    setup_console();
    const char *const *arguments = program_arguments(argc, argv);
    end_process(run_program(argc, arguments));
}
