#include "dialogue/command_line.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/numbers.h"
#include "core/settings.h"
#include "core/version.h"
#include "platform/console.h"
#include "platform/paths.h"

// Whole digits of a size beyond which it is no size at all.
constexpr std::size_t SIZE_WHOLE_DIGITS = 12;
constexpr int SIZE_DECIMALS = 3;
// A size without a unit is in K.
constexpr int64_t BYTES_IN_K = 1000;

static bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

static char to_upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

struct SizeUnit {
    std::string_view name; // in upper case
    int64_t bytes;
};

// Longest first, so that KiB is not read as K followed by two letters.
constexpr SizeUnit SIZE_UNITS[] = {
    {"KIB", int64_t{1} << 10}, {"MIB", int64_t{1} << 20}, {"GIB", int64_t{1} << 30},
    {"TIB", int64_t{1} << 40}, {"KB", 1000},              {"MB", 1000000},
    {"GB", 1000000000},        {"TB", 1000000000000},     {"K", 1000},
    {"M", 1000000},            {"G", 1000000000},         {"T", 1000000000000},
    {"B", 1},
};

// The unit that `text` starts with, in any case; null when there is none.
static const SizeUnit *unit_at(std::string_view text)
{
    for (const SizeUnit &unit : SIZE_UNITS) {
        if (text.size() < unit.name.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < unit.name.size(); ++i)
            same = same && to_upper(text[i]) == unit.name[i];
        if (same)
            return &unit;
    }
    return nullptr;
}

// The number times the unit, rounded down; 0 when it does not fit 63 bits.
static int64_t size_in_bytes(int64_t whole, int64_t thousandths, int64_t unit)
{
    if (whole > INT64_MAX / unit)
        return 0;
    int64_t part = thousandths * unit / 1000;
    return whole * unit > INT64_MAX - part ? 0 : whole * unit + part;
}

SizeReading read_size(std::string_view text)
{
    std::size_t whole = 0;
    while (whole < text.size() && is_digit(text[whole]))
        ++whole;
    bool has_point = whole < text.size() && text[whole] == '.';
    int64_t thousandths = 0;
    for (int i = 1; i <= SIZE_DECIMALS; ++i) {
        std::size_t at = whole + static_cast<std::size_t>(i);
        bool digit = has_point && at < text.size() && is_digit(text[at]);
        thousandths = thousandths * 10 + (digit ? text[at] - '0' : 0);
    }
    // The unit comes right after the digits, and after the point with all
    // the digits that follow it, however many of them count. Without a
    // digit there is no number for a unit to follow: /SB is no size.
    std::size_t end = whole;
    if (has_point)
        for (++end; end < text.size() && is_digit(text[end]);)
            ++end;
    bool has_digit = end > whole + 1 || whole > 0;
    const SizeUnit *unit = has_digit ? unit_at(text.substr(end)) : nullptr;
    SizeReading size{0, end + (unit ? unit->name.size() : 0)};
    if (whole > SIZE_WHOLE_DIGITS)
        return size;
    int64_t whole_value = 0;
    for (std::size_t i = 0; i < whole; ++i)
        whole_value = whole_value * 10 + (text[i] - '0');
    size.bytes = size_in_bytes(whole_value, thousandths, unit ? unit->bytes : BYTES_IN_K);
    return size;
}

int64_t parse_size(std::string_view text)
{
    return read_size(text).bytes;
}

// One option letter; `rest` is the text after it, where N and S read their
// number. False for a character that is no option. `taken` is how much of
// `rest` the letter read: a size's unit is part of the size.
static bool apply_option(char letter, std::string_view rest, std::size_t &taken)
{
    taken = 0;
    switch (to_upper(letter)) {
    case 'D': settings.strip_trailing_dups = true; break;
    case 'E': settings.stop_at_eof = true; break;
    case 'F':
        settings.pause_for_disk = true;
        settings.fit_to_disk = true;
        break;
    case 'L': settings.cut_at_line = true; break;
    case 'N':
        settings.file_count = parse_file_count(rest);
        settings.fit_to_disk = false;
        if (settings.file_count == 0)
            report_error(ERROR_FILE_COUNT);
        break;
    case 'P': settings.cut_at_page = true; break;
    case 'S': {
        SizeReading size = read_size(rest);
        settings.max_size = size.bytes;
        settings.fit_to_disk = false;
        taken = size.length;
        if (settings.max_size == 0)
            report_error(ERROR_MAX_SIZE);
        break;
    }
    case 'X': settings.batch = true; break;
    case 'V': settings.write_checksums = true; break;
    case 'J': settings.join = true; break;
    case '.':
    case '/': break;
    default: return false;
    }
    return true;
}

// The bytes of the character at `at`: a UTF-8 character is one character.
static std::size_t character_length(std::string_view text, std::size_t at)
{
    std::size_t end = at + 1;
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0xC0)
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
    return end - at;
}

// "A, B, C": each of `characters` once, in the order first met.
static std::string listed_once(const std::vector<std::string> &characters)
{
    std::vector<std::string> seen;
    std::string list;
    for (const std::string &c : characters) {
        if (std::find(seen.begin(), seen.end(), c) != seen.end())
            continue;
        list += (seen.empty() ? "" : ", ") + c;
        seen.push_back(c);
    }
    return list;
}

static void parse_option_argument(const std::string &argument)
{
    settings.options_given = count_up(settings.options_given);
    RunSettings before = settings;
    std::vector<std::string> unknown;
    for (std::size_t i = 1; i < argument.size();) {
        std::size_t length = character_length(argument, i);
        std::size_t taken = 0;
        std::string_view rest = std::string_view(argument).substr(i + 1);
        if (!is_digit(argument[i]) && !apply_option(argument[i], rest, taken)) {
            report_error(ERROR_UNKNOWN_OPTION);
            unknown.push_back(argument.substr(i, length));
        }
        i += length + taken;
    }
    if (unknown.empty())
        return;
    // A mistyped path or a stray letter must switch nothing on: the argument
    // is used whole or not at all. Its errors still count.
    uint8_t errors = run_state.error_count;
    settings = before;
    run_state.error_count = errors;
    report_reason(argument, "unknown options " + listed_once(unknown) +
                                ": nothing of this argument is used" + option_argument_hint(argument));
}

static void take_name(const std::string &argument)
{
    if (settings.in_name.empty()) {
        settings.in_name = argument;
        settings.input_is_stream = argument == "-";
    } else if (!settings.out_name.empty()) {
        report_error(ERROR_TOO_MANY_NAMES);
    } else {
        settings.out_name = argument;
    }
}

void parse_command_line(int count, const char *const *arguments)
{
    for (int i = 1; i < count; ++i) {
        std::string argument = arguments[i];
        if (argument.size() > LONGEST_PATH)
            report_error(ERROR_NAME_TOO_LONG);
        else if (is_option_argument(argument))
            parse_option_argument(argument);
        else
            take_name(argument);
    }
}

// The letters apply_option takes, for a look at an argument that sets nothing.
constexpr char OPTION_LETTERS[] = {'D', 'E', 'F', 'L', 'N', 'P', 'S', 'X', 'V', 'J', '.', '/'};

// True when the argument holds J and parse_option_argument would use it:
// a join's texts must leave standard output before the banner, which comes
// before the command line is read.
static bool asks_for_join(const std::string &argument)
{
    bool join = false;
    for (std::size_t i = 1; i < argument.size();) {
        char letter = to_upper(argument[i]);
        std::size_t taken = 0;
        if (!is_digit(letter) && std::find(std::begin(OPTION_LETTERS), std::end(OPTION_LETTERS), letter) ==
                                     std::end(OPTION_LETTERS))
            return false;
        if (letter == 'S')
            taken = read_size(std::string_view(argument).substr(i + 1)).length;
        join = join || letter == 'J';
        i += character_length(argument, i) + taken;
    }
    return join;
}

bool joins_to_standard_output(int count, const char *const *arguments)
{
    bool join = false;
    // The names as take_name takes them: an empty one names nothing.
    std::string input, output;
    for (int i = 1; i < count; ++i) {
        std::string argument = arguments[i];
        if (argument.size() > LONGEST_PATH)
            continue;
        if (is_option_argument(argument))
            join = join || asks_for_join(argument);
        else if (input.empty())
            input = argument;
        else if (output.empty())
            output = argument;
    }
    return join && output == "-";
}

bool answer_help_or_version(int count, const char *const *arguments)
{
    if (count != 2)
        return false;
    std::string_view argument = arguments[1];
    if (argument == "--version") {
        write_out(std::string("splynt ") + SPLYNT_VERSION + "\n");
        return true;
    }
    // "/?" is how DOS and Windows users ask.
    if (argument != "--help" && argument != "/?")
        return false;
    std::string usage = USAGE_TEXT;
    usage.erase(usage.find('\a'), 1);
    write_out(usage + "See " + manual_name() + " for the whole manual.\n");
    return true;
}
