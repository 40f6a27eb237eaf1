// The split engine on in-memory files, fast enough for millions of inputs:
// every piece is compared with the model of the split loop.
#include <cstdio>
#include <cstdlib>

#include "engine_case.h"
#include "memory_disk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    EngineCase c = decode_engine_case(data, size);
    reset_memory_disk();
    put_file("in", c.input);
    int status = run_engine_case(c, "in", "p");
    check_engine_run(c, "p", status, memory_file, memory_file_exists);
    if (open_handles() != 0) {
        std::fprintf(stderr, "splynt fuzz: a file was left open\n");
        std::abort();
    }
    return 0;
}
