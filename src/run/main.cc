#include "platform/console.h"
#include "platform/disk.h"
#include "run/flow.h"

int main(int argc, char **argv)
{
    setup_console();
    setup_disk();
    end_process(run_program(argc, argv));
}
