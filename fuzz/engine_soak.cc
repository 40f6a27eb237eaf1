// Millions of engine runs on random options and random data, in memory,
// each checked against the model of the split loop. Not a fuzz target: it
// draws its own inputs, so a long run needs no corpus.
//
//   engine_soak [RUNS [SEED]]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <unistd.h>
#include <vector>

#include "engine_case.h"
#include "memory_disk.h"

static std::vector<uint8_t> data;

// A failed check aborts; the input it failed on is written out in hex, for
// fuzz_engine_memory to run again from a file.
static void show_failed_input(int)
{
    static const char digits[] = "0123456789abcdef";
    const char lead[] = "engine_soak: failed input: ";
    ssize_t ignored = write(STDERR_FILENO, lead, sizeof lead - 1);
    for (uint8_t byte : data) {
        char hex[2] = {digits[byte >> 4], digits[byte & 15]};
        ignored = write(STDERR_FILENO, hex, 2);
    }
    ignored = write(STDERR_FILENO, "\n", 1);
    (void)ignored;
    signal(SIGABRT, SIG_DFL);
    raise(SIGABRT);
}

int main(int argc, char **argv)
{
    signal(SIGABRT, show_failed_input);
    unsigned long long runs = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    unsigned long long seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    std::mt19937_64 random(seed);
    unsigned long long pieces = 0, bytes = 0, wrapped = 0;
    for (unsigned long long run = 0; run < runs; ++run) {
        data.resize(9 + random() % 24);
        for (uint8_t &byte : data)
            byte = static_cast<uint8_t>(random());
        EngineCase c = decode_engine_case(data.data(), data.size());
        reset_memory_disk();
        put_file("in", c.input);
        int status = run_engine_case(c, "in", "p");
        check_engine_run(c, "p", status, memory_file, memory_file_exists);
        pieces += created_files().size();
        bytes += c.input.size();
        wrapped += status != 0;
        if ((run + 1) % 1000000 == 0)
            std::fprintf(stderr, "%llu runs\n", run + 1);
    }
    std::printf("%llu runs from seed %llu: %llu pieces from %llu input bytes, %llu runs past "
                "the last name; every run matched the model\n",
                runs, seed, pieces, bytes, wrapped);
    return 0;
}
