// Whole runs driven by fuzzed keys: the first byte picks a command line, the
// second the free space of every disk, the rest are the keys typed. Files
// live in memory, so a typed name can be anything.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "memory_console.h"
#include "memory_disk.h"
#include "run/flow.h"
#include "core/settings.h"

// Each row holds the arguments that follow the program name. The names play on the files set up
// for every input: "in" and "/d/data.txt" exist, "missing" does not, and "taken" and "B:PART" meet
// a piece already there. The first fuzz byte is reduced modulo the row count, so adding or moving
// a row changes the command line an old corpus input picks.
static const std::vector<std::vector<const char *>> COMMAND_LINES = {
    {},
    {"/L"},
    {"in"},
    {"in", "out"},
    {"in", "out", "/S1"},
    {"in", "out", "/N3"},
    {"in", "B:PART"},
    {"in", "d/part", "/F"},
    {"in", "d/part", "/F/S20"},
    {"in", "taken"},
    {"in", "taken", "/X/S10"},
    {"in", "in.001"},
    {"in", "out.998", "/S9"},
    {"missing", "out"},
    {"/d/data.txt", "/d/p", "/F/P"},
    {"in", "out", "/X/F"},
    {"in", "out", "/S.5/E/D"},
    {"in", "out", "/Q/N0/S0"},
};

static const int64_t FREE_SPACES[] = {0, 1, 999, 5000, 31744, 40000, 1LL << 40, -1};

static std::string sample_input()
{
    std::string text;
    for (int line = 0; text.size() < 40000; ++line) {
        text += "line " + std::to_string(line) + (line % 17 == 0 ? "\r\n" : "\n");
        if (line % 301 == 0)
            text += "\f";
        if (line % 997 == 500)
            text += "\x1a";
    }
    return text + std::string(300, '\0');
}

static void expect(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "splynt fuzz: %s\n", what);
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    // Two bytes are needed for the choices; with fewer, size - 2 would wrap around to a huge key
    // count.
    if (size < 2)
        return 0;
    static const std::string input = sample_input();
    reset_memory_disk();
    put_file("in", input);
    put_file("/d/data.txt", input.substr(0, 7000));
    put_file("taken.001", "kept");
    put_file("B:PART.002", "kept");
    put_directory("d");
    put_directory("/d");
    set_free_space(FREE_SPACES[data[1] % (sizeof FREE_SPACES / sizeof FREE_SPACES[0])]);
    feed_keys(data + 2, size - 2);

    std::vector<const char *> argv{"splynt"};
    const std::vector<const char *> &line = COMMAND_LINES[data[0] % COMMAND_LINES.size()];
    argv.insert(argv.end(), line.begin(), line.end());
    int status;
    try {
        status = run_program(static_cast<int>(argv.size()), argv.data());
    } catch (const ProcessEnded &ended) {
        status = ended.status;
    }
    expect(status == 0 || status == 1, "an exit status other than 0 or 1");
    expect(keys_read() <= size - 2, "more keys read than typed");
    for (const char *name : {"taken.001", "B:PART.002"}) {
        const std::string *kept = file_bytes(name);
        // A file that is gone passes too, and the contents are held to "kept" only when the run
        // was a batch run.
        expect(!kept || *kept == "kept" || !settings.batch, "a batch run changed a file it found");
    }
    if (status != 0)
        return 0;
    expect(open_handles() == 0, "a completed run left a file open");
    // A completed run that kept every byte holds the input in its outputs,
    // in the order they were made.
    const std::string *source = file_bytes(settings.in_name.c_str());
    // Both options drop input bytes by design, and a deleted output can no longer be joined, so
    // equality is demanded only without them.
    if (!source || settings.stop_at_eof || settings.strip_trailing_dups || deleted_a_created_file())
        return 0;
    std::string joined;
    for (const std::string &name : created_files())
        joined += *file_bytes(name);
    expect(joined == *source, "the outputs of a completed run differ from the input");
    return 0;
}
