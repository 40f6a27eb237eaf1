#include "platform/console.h"
#include "platform/process.h"
#include "run/flow.h"

int main(int argc, char **argv)
{
    setup_process();
    setup_console();
    end_process(run_program(argc, argv));
}
