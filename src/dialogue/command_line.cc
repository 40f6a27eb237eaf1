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
#include "platform/process.h"

constexpr char RECOVERY_MEMORY_VARIABLE[] = "SPLYNT_RECOVERY_MEMORY";
constexpr char RECOVERY_SLICES_VARIABLE[] = "SPLYNT_RECOVERY_SLICES";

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

static void complain(CommandLine &line, ErrorCode code)
{
    line.complaints.push_back(Complaint{true, code, "", ""});
}

static void complain(CommandLine &line, const std::string &name, const std::string &reason)
{
    line.complaints.push_back(Complaint{false, ERROR_TOO_MANY_NAMES, name, reason});
}

// A number the letter reads: 0 when it is no number, which is an error.
template <typename Number> static void take_number(CommandLine &line, Number &field, Number value, ErrorCode code)
{
    field = value;
    line.settings.fit_to_disk = false;
    if (value == 0)
        complain(line, code);
}

// One option letter; `rest` is the text after it, where N and S read their
// number. The walk has already found it in OPTION_LETTERS.
static void apply_option(CommandLine &line, char letter, std::string_view rest)
{
    RunSettings &asked = line.settings;
    switch (to_upper(letter)) {
    case 'D': asked.strip_trailing_dups = true; break;
    case 'E': asked.stop_at_eof = true; break;
    case 'F':
        asked.pause_for_disk = true;
        asked.fit_to_disk = true;
        break;
    case 'L': asked.cut_at_line = true; break;
    case 'N': take_number(line, asked.file_count, parse_file_count(rest), ERROR_FILE_COUNT); break;
    case 'P': asked.cut_at_page = true; break;
    case 'R':
        asked.recovery_count = parse_recovery_count(rest);
        if (asked.recovery_count == 0)
            complain(line, ERROR_RECOVERY_COUNT);
        break;
    case 'S': take_number(line, asked.max_size, parse_size(rest), ERROR_MAX_SIZE); break;
    case 'X': asked.batch = true; break;
    case 'V': asked.checksum_list = true; break;
    case 'J': asked.join = true; break;
    default: break; // "." and "/"
    }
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

// The letters apply_option takes.
constexpr char OPTION_LETTERS[] = {'D', 'E', 'F', 'L', 'N', 'P', 'R', 'S', 'X', 'V', 'J', '.', '/'};
// Letters that read no number: digits right after one are no option, so a
// size written the scientific way (/S1e6) is not taken as /S1 and /E.
constexpr char NUMBERLESS_LETTERS[] = {'D', 'E', 'F', 'L', 'P', 'X', 'V', 'J'};

template <std::size_t N> static bool is_one_of(char c, const char (&letters)[N])
{
    return std::find(std::begin(letters), std::end(letters), c) != std::end(letters);
}

// A character of an option argument as the walk meets it.
struct OptionStep {
    std::size_t at;     // where it starts
    std::size_t length; // its bytes, with the size that follows an S
    bool known;         // an option, or a digit the walk passes over
};

// The walk through an option argument, from its second character: digits
// pass (but right after a letter that reads no number), and S takes its
// size with the unit.
static std::vector<OptionStep> walk_option_argument(std::string_view argument)
{
    std::vector<OptionStep> steps;
    char letter_before = '/'; // the last character that was no digit
    for (std::size_t i = 1; i < argument.size();) {
        char c = to_upper(argument[i]);
        OptionStep step{i, character_length(argument, i), true};
        if (is_digit(c)) {
            step.known = !is_one_of(letter_before, NUMBERLESS_LETTERS);
        } else {
            step.known = is_one_of(c, OPTION_LETTERS);
            if (step.known && c == 'S')
                step.length += read_size(argument.substr(i + 1)).length;
            letter_before = step.known ? c : '\0';
        }
        steps.push_back(step);
        i += step.length;
    }
    return steps;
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

static void read_option_argument(CommandLine &line, const std::string &argument)
{
    line.settings.options_given = count_up(line.settings.options_given);
    RunSettings before = line.settings;
    std::vector<std::string> unknown;
    for (const OptionStep &step : walk_option_argument(argument)) {
        if (!step.known) {
            complain(line, ERROR_UNKNOWN_OPTION);
            unknown.push_back(argument.substr(step.at, step.length));
        } else if (!is_digit(argument[step.at])) {
            apply_option(line, argument[step.at], std::string_view(argument).substr(step.at + 1));
        }
    }
    if (unknown.empty())
        return;
    // A mistyped path or a stray letter must switch nothing on: the argument
    // is used whole or not at all. Its errors still count.
    line.settings = before;
    complain(line, argument,
             "unknown options " + listed_once(unknown) + ": nothing of this argument is used" +
                 option_argument_hint(argument));
}

// The line that tells users of tools whose options begin with "-" that
// these begin with "/"; "" when `argument` would be no option argument.
static std::string slash_hint(const std::string &argument)
{
    // "-" alone is standard input, whatever "/" alone would be.
    if (argument.size() < 2 || argument[0] != '-')
        return "";
    std::string option = argument;
    option[0] = '/';
    std::vector<OptionStep> steps = walk_option_argument(option);
    if (!is_option_argument(option) ||
        !std::all_of(steps.begin(), steps.end(), [](const OptionStep &step) { return step.known; }))
        return "";
    return "options begin with /, as in " + option;
}

void hint_slash_for_dash(const std::string &argument)
{
    std::string hint = slash_hint(argument);
    if (!hint.empty())
        report_reason(argument, hint);
}

static void take_name(CommandLine &line, const std::string &argument)
{
    RunSettings &asked = line.settings;
    if (asked.in_name.empty()) {
        asked.in_name = argument;
        asked.input_is_stream = argument == "-";
    } else if (!asked.out_name.empty()) {
        complain(line, ERROR_TOO_MANY_NAMES);
        std::string hint = slash_hint(argument);
        if (!hint.empty())
            complain(line, argument, hint);
    } else {
        asked.out_name = argument;
    }
}

CommandLine read_command_line(int count, const char *const *arguments)
{
    CommandLine line;
    for (int i = 1; i < count; ++i) {
        std::string argument = arguments[i];
        if (argument.size() > LONGEST_PATH)
            complain(line, ERROR_NAME_TOO_LONG);
        else if (is_option_argument(argument))
            read_option_argument(line, argument);
        else
            take_name(line, argument);
    }
    // A join reads "-" as a piece's name like any other, and has no disk to fit.
    if (line.settings.join) {
        line.settings.input_is_stream = false;
        line.settings.fit_to_disk = false;
    }
    return line;
}

bool joins_to_standard_output(const CommandLine &line)
{
    return line.settings.join && line.settings.out_name == "-";
}

void take_command_line(const CommandLine &line)
{
    for (const Complaint &complaint : line.complaints) {
        if (complaint.counted)
            report_error(complaint.code);
        else
            report_reason(complaint.name, complaint.reason);
    }
    settings_to_fill() = line.settings;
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

void read_recovery_memory()
{
    const char *value = environment_value(RECOVERY_MEMORY_VARIABLE);
    if (value == nullptr)
        return;
    SizeReading size = read_size(value);
    if (size.bytes > 0 && size.length == std::string_view(value).size())
        settings_to_fill().recovery_memory = size.bytes;
    else
        report_reason(RECOVERY_MEMORY_VARIABLE, "not a size, as in 64M: the recovery files take up to 256 MiB");
}

void read_recovery_slices()
{
    const char *value = environment_value(RECOVERY_SLICES_VARIABLE);
    if (value == nullptr)
        return;
    std::string_view text(value);
    int number = 0;
    bool digits = !text.empty() && text.size() <= 3 &&
                  std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits)
        number = std::stoi(std::string(text));
    if (number >= 1 && number <= MAX_RECOVERY_SLICES)
        settings_to_fill().recovery_slices = number;
    else
        report_reason(RECOVERY_SLICES_VARIABLE, "not a number from 1 to " + std::to_string(MAX_RECOVERY_SLICES) +
                                                    ": the recovery files take " +
                                                    std::to_string(DEFAULT_RECOVERY_SLICES) + " slices a piece");
}
