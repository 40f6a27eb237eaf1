// The command-line parser on arguments cut from the fuzz input at zero bytes.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/errors.h"
#include "dialogue/command_line.h"
#include "memory_console.h"
#include "memory_disk.h"
#include "core/settings.h"
#include "platform/paths.h"

constexpr std::size_t MOST_ARGUMENTS = 300;

static void expect(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "splynt fuzz: %s\n", what);
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    std::vector<std::string> arguments{"splynt"};
    std::string current;
    for (std::size_t i = 0; i < size && arguments.size() < MOST_ARGUMENTS; ++i) {
        if (data[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    if (!current.empty() && arguments.size() < MOST_ARGUMENTS)
        arguments.push_back(current);
    // A long argument is cheap to make from a short input: the last byte
    // repeated, when the input ends in 0xFF 0xFF and a count.
    if (size >= 3 && data[size - 2] == 0xFF && data[size - 3] == 0xFF)
        arguments.back() = std::string(4090 + data[size - 1] % 12, '9');
    std::vector<const char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(argument.c_str());

    reset_memory_disk();
    put_directory("/d");
    put_directory("/media/usb");
    feed_keys("");
    clear_settings();
    forget_reported_errors();
    try {
        // The banner comes between the reading and its errors: the reading
        // writes nothing.
        CommandLine line = read_command_line(static_cast<int>(argv.size()), argv.data());
        expect(written_out().empty() && written_err().empty(), "reading the command line wrote");
        take_command_line(line);
    } catch (const ProcessEnded &) {
        expect(false, "the parser ended the process");
    }

    expect(settings.in_name.size() <= LONGEST_PATH, "the input name is too long");
    expect(settings.out_name.size() <= LONGEST_PATH, "the series name is too long");
    expect(settings.file_count >= 0 && settings.file_count <= MAX_FILE_COUNT,
           "the number of files is out of range");
    expect(settings.max_size >= 0, "the size is out of range");
    expect(settings.options_given <= argv.size() - 1, "more options than arguments");
    expect(!settings.fit_to_disk || settings.pause_for_disk, "fit to disk without the pause");
    // Every counted error wrote one message. Counted by the writes, since a
    // reason line quotes its argument, which may hold any bytes.
    std::size_t messages = error_messages_written();
    expect(errors_reported() == (messages > 255 ? 255 : messages),
           "the error count differs from the messages written");
    return 0;
}
