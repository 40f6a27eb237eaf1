// parse_size, parse_file_count and parse_short_number against the C
// library's reading of the same digits.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/numbers.h"
#include "core/settings.h"
#include "dialogue/command_line.h"

static void expect(bool condition, const char *what, const std::string &text)
{
    if (!condition) {
        std::fprintf(stderr, "splynt fuzz: %s for \"%s\"\n", what, text.c_str());
        std::abort();
    }
}

static bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The size the text gives, built as digit text for strtoll to read.
static long long size_by_strtoll(const std::string &text)
{
    std::size_t whole = 0;
    while (whole < text.size() && is_digit(text[whole]))
        ++whole;
    if (whole > 12)
        return 0;
    std::string digits = "0" + text.substr(0, whole);
    for (std::size_t i = 1; i <= 3; ++i) {
        std::size_t at = whole + i;
        bool used = whole < text.size() && text[whole] == '.' && at < text.size() && is_digit(text[at]);
        digits.push_back(used ? text[at] : '0');
    }
    return std::strtoll(digits.c_str(), nullptr, 10);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    // strtoll stops at a zero byte; so does a digit run.
    std::string c_text(text.c_str());

    int64_t bytes = parse_size(text);
    expect(bytes == size_by_strtoll(text), "parse_size differs", c_text);
    // Whatever follows the third decimal does not count.
    expect(parse_size(text + "7.7") == bytes || text.find('.') == std::string::npos ||
               text.size() <= text.find('.') + 3,
           "parse_size looks past the third decimal", c_text);

    errno = 0;
    long long value = std::strtoll(c_text.c_str(), nullptr, 10);
    bool in_range = errno != ERANGE;
    int16_t count = parse_file_count(text);
    expect(count >= 0 && count <= MAX_FILE_COUNT, "parse_file_count out of range", c_text);
    if (in_range)
        expect(count == (value >= 1 && value <= MAX_FILE_COUNT ? value : 0),
               "parse_file_count differs", c_text);
    else
        expect(count == 0, "parse_file_count took a number past 64 bits", c_text);

    int16_t low_bits = parse_short_number(text);
    if (in_range)
        expect(low_bits == static_cast<int16_t>(static_cast<uint16_t>(value)),
               "parse_short_number differs from the low 16 bits", c_text);
    return 0;
}
