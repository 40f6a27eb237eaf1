/*
 * Reads decimal text into 16-bit numbers and never fails: text without digits gives 0. read_sign
 * leaves the index just past the blanks and sign, where the digit loops take over. The count
 * readers turn a value out of range into 0, while parse_short_number lets it wrap.
 */
#include "core/numbers.h"

#include "core/settings.h"

static bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

static bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Skips the leading blanks and the sign of a number; true when it is "-".
static bool read_sign(std::string_view text, std::size_t &i)
{
    i = 0;
    while (i < text.size() && is_blank(text[i]))
        ++i;
    bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    return negative;
}

int16_t parse_file_count(std::string_view text)
{
    std::size_t i;
    bool negative = read_sign(text, i);
    // The value stops growing past the largest count, so any number of digits is safe.
    uint64_t magnitude = 0;
    // Growth stops at 327679 at most (32767, then a 9), still over the limit and so refused below.
    for (; i < text.size() && is_digit(text[i]); ++i)
        if (magnitude <= MAX_FILE_COUNT)
            magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
    if (negative || magnitude < 1 || magnitude > MAX_FILE_COUNT)
        return 0;
    return static_cast<int16_t>(magnitude);
}

int parse_recovery_count(std::string_view text)
{
    int count = parse_file_count(text);
    // Too many gives 0 rather than the maximum: "100" is refused, not read as 99.
    return count <= MAX_RECOVERY_COUNT ? count : 0;
}

int16_t parse_short_number(std::string_view text)
{
    std::size_t i;
    bool negative = read_sign(text, i);
    // Unsigned arithmetic wraps at 65536: "65537" gives 1, "40000" gives -25536.
    uint16_t low_bits = 0;
    for (; i < text.size() && is_digit(text[i]); ++i)
        low_bits = static_cast<uint16_t>(low_bits * 10u + static_cast<unsigned>(text[i] - '0'));
    if (negative)
        low_bits = static_cast<uint16_t>(0u - low_bits);
    return static_cast<int16_t>(low_bits);
}
