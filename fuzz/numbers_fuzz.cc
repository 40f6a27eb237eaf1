// parse_size, parse_file_count and parse_short_number against the C
// library's reading of the same digits.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <utility>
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

// The bytes of the unit `text` starts with, as strcasecmp tells it; 1000
// (K, as without a unit) when there is none.
static long long unit_bytes(const std::string &text, bool &found)
{
    const std::pair<const char *, long long> units[] = {
        {"kib", 1LL << 10}, {"mib", 1LL << 20}, {"gib", 1LL << 30}, {"tib", 1LL << 40},
        {"kb", 1000LL},     {"mb", 1000000LL},  {"gb", 1000000000LL}, {"tb", 1000000000000LL},
        {"k", 1000LL},      {"m", 1000000LL},   {"g", 1000000000LL},  {"t", 1000000000000LL},
        {"b", 1LL},
    };
    for (const auto &[name, bytes] : units) {
        std::size_t length = std::strlen(name);
        if (text.size() >= length && strncasecmp(text.c_str(), name, length) == 0) {
            found = true;
            return bytes;
        }
    }
    found = false;
    return 1000;
}

// The size the text gives: its thousandths built as digit text for strtoll
// to read, times the unit, with the compiler's overflow check.
static long long size_by_strtoll(const std::string &text)
{
    std::size_t whole = 0;
    while (whole < text.size() && is_digit(text[whole]))
        ++whole;
    if (whole > 12)
        return 0;
    std::string digits = "0" + text.substr(0, whole);
    bool point = whole < text.size() && text[whole] == '.';
    for (std::size_t i = 1; i <= 3; ++i) {
        std::size_t at = whole + i;
        bool used = point && at < text.size() && is_digit(text[at]);
        digits.push_back(used ? text[at] : '0');
    }
    std::size_t end = whole;
    if (point)
        for (++end; end < text.size() && is_digit(text[end]);)
            ++end;
    bool found = false;
    // A unit follows a number only: a digit before or after the point.
    bool has_digit = whole > 0 || end > whole + 1;
    long long unit = has_digit ? unit_bytes(text.substr(end), found) : 1000;
    long long thousandths = std::strtoll(digits.c_str(), nullptr, 10);
    long long whole_bytes;
    if (__builtin_mul_overflow(thousandths / 1000, unit, &whole_bytes))
        return 0;
    long long bytes;
    if (__builtin_add_overflow(whole_bytes, thousandths % 1000 * unit / 1000, &bytes))
        return 0;
    return bytes;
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
