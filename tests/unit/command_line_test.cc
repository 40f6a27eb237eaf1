/*
 * Checks how size and count texts become numbers and how whole command lines become settings. Most
 * command line tests go through one helper that clears the shared settings and error count, reads
 * the arguments and then takes the result, after which the test looks at those globals. The last
 * test runs the two steps apart, to see that reading alone writes nothing and counts no error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "core/numbers.h"
#include "dialogue/command_line.h"
#include "core/settings.h"
#include "memory_console.h"

struct SizeCase {
    const char *text;
    int64_t bytes;
};

TEST(ParseSize, ReadsKilobytesWithUpToThreeDecimals)
{
    // Decimals past the third are dropped, so "0.1234" is 123 bytes. In "1.x5" the x fills the
    // tenths place as a zero and the 5 counts as hundredths, which gives 1050. Twelve digits
    // before the point are accepted, thirteen give 0.
    const SizeCase cases[] = {
        {"360", 360000},     {"1440", 1440000},   {".5", 500},         {"0.25", 250},
        {"0.2", 200},        {"0.1234", 123},     {"0.001", 1},        {"", 0},
        {"abc", 0},          {"1.", 1000},        {"1.x5", 1050},
        {"20/L/X", 20000},   {"1440/L/E/D/X", 1440000},               {"0", 0},
        {"999999999999", 999999999999000},    {"9999999999999", 0}, {"-5", 0},
    };
    for (const SizeCase &c : cases)
        EXPECT_EQ(parse_size(c.text), c.bytes) << "size text: " << c.text;
}

TEST(ParseSize, UnitFollowsTheNumberInAnyCase)
{
    struct UnitCase {
        const char *text;
        int64_t bytes;
        std::size_t length; // the number and its unit
    };
    // The length tells where the next option letter starts: "4GL" has length 2, which leaves the L
    // to be read as an option. It is given even when the value is refused. 8388607TiB is 2^63 -
    // 2^40 and fits; one TiB more is exactly 2^63 and gives 0.
    const UnitCase cases[] = {
        {"1.44MB", 1440000, 6},          {"1.44mb", 1440000, 6},        {"4G", 4000000000, 2},
        {"4GL", 4000000000, 2},          {"512B", 512, 4},              {"512b", 512, 4},
        {"1.5KiB", 1536, 6},             {"1.5kib", 1536, 6},           {"2K", 2000, 2},
        {"2KB", 2000, 3},                {"3T", 3000000000000, 2},      {"3TB", 3000000000000, 3},
        {"1MiB", 1048576, 4},            {"1GiB", 1073741824, 4},       {"2TiB", 2199023255552, 4},
        {"5G", 5000000000, 2},           {"1.2345MB", 1234000, 8},      {"1.5B", 1, 4},
        // A unit is read only after a number, and KI without its B is K.
        {"0.5B", 0, 4},                  {"B", 0, 0},                   {".K", 0, 1},
        {"1KI", 1000, 2},                {"1.x5", 1050, 2},             {"360/L", 360000, 3},
        // 2^63 - 1 bytes is the most a size can be.
        {"9223372036854775.807B", 0, 21}, {"9223372036854KB", 0, 15},    {"8388607TiB", 9223370937343148032, 10},
        {"8388608TiB", 0, 10},           {"999999999999TB", 0, 14},     {"999999999999B", 999999999999, 13},
    };
    for (const UnitCase &c : cases) {
        SizeReading size = read_size(c.text);
        EXPECT_EQ(size.bytes, c.bytes) << "size text: " << c.text;
        EXPECT_EQ(size.length, c.length) << "size text: " << c.text;
    }
}

TEST(ParseFileCount, JudgesTheNumberAsWritten)
{
    // 65537 is 2^16 + 1 and 4294967297 is 2^32 + 1. Either would pass as 1 if it were cut down to
    // a narrower integer before the range check, so 0 is expected for both.
    const std::pair<const char *, int16_t> cases[] = {
        {"3", 3},     {"5.5", 5},   {"32767", 32767}, {"32768", 0}, {"65537", 0},
        {"-5", 0},    {"0", 0},     {"", 0},          {" 7", 7},    {"+8", 8},
        {"4294967297", 0},          {"99999999999999999999999999", 0}, {"3X", 3},
    };
    for (const auto &[text, count] : cases)
        EXPECT_EQ(parse_file_count(text), count) << "number text: " << text;
}

// Settings and error count outlive a call, so both are cleared first; otherwise one case would
// leak into the next. The pointers in argv borrow from `arguments`, which lasts through both
// steps.
static void parse(const std::vector<std::string> &arguments)
{
    clear_settings();
    forget_reported_errors();
    std::vector<const char *> argv{"splynt"};
    for (const std::string &argument : arguments)
        argv.push_back(argument.c_str());
    take_command_line(read_command_line(static_cast<int>(argv.size()), argv.data()));
}

TEST(ParseCommandLine, LettersInAnyCaseAndGroups)
{
    parse({"in", "out", "/s20l", "/X/p"});
    EXPECT_EQ(settings.in_name, "in");
    EXPECT_EQ(settings.out_name, "out");
    EXPECT_EQ(settings.max_size, 20000);
    EXPECT_TRUE(settings.cut_at_line);
    EXPECT_TRUE(settings.cut_at_page);
    EXPECT_TRUE(settings.batch);
    // Arguments are counted here, not letters: four letters came in two arguments.
    EXPECT_EQ(settings.options_given, 2);
    EXPECT_EQ(errors_reported(), 0);
}

TEST(ParseCommandLine, OrderOfFitAndSizeDecides)
{
    // A size after /F turns fitting off again but leaves the pause for disks on. In the other
    // order fitting stays on.
    parse({"/F/S360"});
    EXPECT_FALSE(settings.fit_to_disk);
    EXPECT_TRUE(settings.pause_for_disk);
    EXPECT_EQ(settings.max_size, 360000);
    parse({"/S360/F"});
    EXPECT_TRUE(settings.fit_to_disk);
}

TEST(ParseCommandLine, NumbersAndTheirErrors)
{
    struct Case {
        std::string argument;
        int16_t file_count;
        int64_t max_size;
        uint8_t errors;
    };
    // The X in "/N3X" is an option of its own, but a count takes no unit, so the K in "/N5K" is
    // unknown and the 5 is dropped with it. "/S0.5B" comes to 0 whole bytes and is an error just
    // as "/S0" is.
    const Case cases[] = {
        {"/N3X", 3, 0, 0},       {"/N5.5", 5, 0, 0},      {"/N-5", 0, 0, 2},
        {"/N65537", 0, 0, 1},    {"/N0", 0, 0, 1},         {"/S0", 0, 0, 1},
        {"/S1.44MB", 0, 1440000, 0}, {"/N32767", 32767, 0, 0}, {"/Q", 0, 0, 1},
        {"/S4GL", 0, 4000000000, 0}, {"/S0.5B", 0, 0, 1},  {"/N5K", 0, 0, 1},
        {"/", 0, 0, 0},          {"/.", 0, 0, 0},
    };
    for (const Case &c : cases) {
        parse({c.argument});
        EXPECT_EQ(settings.file_count, c.file_count) << c.argument;
        EXPECT_EQ(settings.max_size, c.max_size) << c.argument;
        EXPECT_EQ(errors_reported(), c.errors) << c.argument;
        EXPECT_EQ(settings.options_given, 1) << c.argument;
    }
}

// A character that is no option leaves the whole argument unused; its
// errors are still counted, and so is the argument.
TEST(ParseCommandLine, ArgumentWithAnUnknownCharacterSetsNothing)
{
    // The errors add up within one argument. "/medai/usb/part" has eight unknown letters (m, a, i,
    // u, b, a, r, t) and an S without a number, nine in all. "/S0Q" has a bad size and an unknown
    // letter, while the two bytes of the accented letter in "/LPEDF\xc3\xa9" count as one error.
    const std::pair<const char *, uint8_t> cases[] = {
        {"/S40/Y/X", 1}, {"/XLQ", 1}, {"/medai/usb/part", 9}, {"/S0Q", 2}, {"/LPEDF\xc3\xa9", 1},
        {"/N3Q", 1},     {"/VQ", 1},   {"/JQ", 1},  {"/S1e6", 1}, {"/N3e6", 1},   {"/E12", 2},
        {"/X0", 1},      {"/l9", 1},   {"/V1J2", 2},
    };
    for (const auto &[argument, errors] : cases) {
        parse({"in", "out", argument});
        EXPECT_EQ(settings.max_size, 0) << argument;
        EXPECT_EQ(settings.file_count, 0) << argument;
        EXPECT_FALSE(settings.checksum_list || settings.join) << argument;
        EXPECT_FALSE(settings.batch || settings.cut_at_line || settings.cut_at_page ||
                     settings.stop_at_eof || settings.strip_trailing_dups || settings.pause_for_disk ||
                     settings.fit_to_disk)
            << argument;
        EXPECT_EQ(errors_reported(), errors) << argument;
        EXPECT_EQ(settings.options_given, 1) << argument;
    }
    // The arguments before and after it still count.
    parse({"/S10", "/S20Q", "/L"});
    // The 20 is dropped along with its Q, so the 10 from the first argument stands, although all
    // three arguments are counted.
    EXPECT_EQ(settings.max_size, 10000);
    EXPECT_TRUE(settings.cut_at_line);
    EXPECT_EQ(settings.options_given, 3);
}

TEST(ParseCommandLine, LaterNumberReplacesEarlier)
{
    // A bad number among known letters still replaces the earlier one, unlike a number in an
    // argument that is dropped for an unknown character.
    parse({"/S10", "/S0"});
    EXPECT_EQ(settings.max_size, 0);
    parse({"/N4/N9"});
    EXPECT_EQ(settings.file_count, 9);
}

TEST(ParseCommandLine, ThirdAndFourthNamesAreIgnored)
{
    parse({"a", "b", "c", "d"});
    EXPECT_EQ(settings.in_name, "a");
    EXPECT_EQ(settings.out_name, "b");
    EXPECT_EQ(errors_reported(), 2);
}

TEST(ParseCommandLine, LongArgumentIsRejectedWhole)
{
    // Two characters and 4094 more make 4096, one above the longest argument accepted. The name of
    // 4096 is refused as well and does not use up the input name's place, so the name of 4095
    // after it becomes the input.
    std::string long_option = "/X" + std::string(4094, 'L');
    parse({long_option, std::string(4096, 'n'), std::string(4095, 'n')});
    EXPECT_FALSE(settings.batch);
    EXPECT_FALSE(settings.cut_at_line);
    EXPECT_EQ(settings.options_given, 0);
    EXPECT_EQ(errors_reported(), 2);
    EXPECT_EQ(settings.in_name, std::string(4095, 'n'));
}

TEST(ParseCommandLine, AbsolutePathsAreNames)
{
    // Of the two arguments that begin with /tmp, only the one with a further component is a name.
    // This relies on /tmp being there on the machine that runs the test.
    parse({"/tmp/data.iso", "/nonexistent-dir/part", "/tmp", "/S360/L"});
    EXPECT_EQ(settings.in_name, "/tmp/data.iso");
    EXPECT_EQ(settings.max_size, 360000);
    EXPECT_TRUE(settings.cut_at_line);
    EXPECT_EQ(settings.out_name, "");
    // "/nonexistent-dir/part" is options, with unknown ones, so it sets
    // nothing (not /N, /E, /D, /P); "/tmp" is options too.
    EXPECT_EQ(settings.options_given, 3);
    EXPECT_EQ(settings.file_count, 0);
    EXPECT_FALSE(settings.stop_at_eof || settings.strip_trailing_dups || settings.cut_at_page);
}

// A doubled slash is a typo: its first component is empty, not the root.
TEST(ParseCommandLine, DoubledSlashIsOptions)
{
    parse({"in", "//X", "out"});
    EXPECT_TRUE(settings.batch);
    EXPECT_EQ(settings.out_name, "out");
    EXPECT_EQ(settings.options_given, 1);
}

TEST(ParseCommandLine, DashStartsAName)
{
    // A leading dash is no error while a name is still wanted. As a surplus name, "-x" in the last
    // test also gets a hint about the slash.
    parse({"-in", "-out"});
    EXPECT_EQ(settings.in_name, "-in");
    EXPECT_EQ(settings.out_name, "-out");
    EXPECT_EQ(errors_reported(), 0);
}

TEST(ParseCommandLine, CountsStopAt255)
{
    // 300 is more than eight bits can hold: a counter that wrapped would show 44 instead of
    // staying at 255.
    std::vector<std::string> arguments(300, "/Q");
    parse(arguments);
    EXPECT_EQ(settings.options_given, 255);
    EXPECT_EQ(errors_reported(), 255);
}

// The reading comes before the banner and writes nothing; its errors follow
// in the order of the arguments when it is taken, each counted once, and a
// join's output is known from that one reading.
TEST(ReadCommandLine, WritesNothingAndLeavesItsErrorsForAfterTheBanner)
{
    // The steps of parse() are written out here because that helper takes the line at once, which
    // would hide what the reading alone does.
    clear_settings();
    forget_reported_errors();
    feed_keys("");
    std::vector<const char *> argv{"splynt", "in", "out", "/S0Q", "extra", "-x", "/J"};
    CommandLine line = read_command_line(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(written_out(), "");
    EXPECT_EQ(written_err(), "");
    EXPECT_EQ(errors_reported(), 0);
    EXPECT_TRUE(line.settings.join);
    EXPECT_FALSE(joins_to_standard_output(line));
    take_command_line(line);
    // Four errors are counted: the size, the Q and the two surplus names. The lines that begin
    // with "splynt:" explain an error already counted and add none.
    EXPECT_EQ(written_err(), "Error in maximum size parameter\a\nUnknown command line option - \a\n"
                             "splynt: /S0Q: unknown options Q: nothing of this argument is used\n"
                             "Too many filenames on the command line\a\nToo many filenames on the command line\a\n"
                             "splynt: -x: options begin with /, as in /x\n");
    EXPECT_EQ(errors_reported(), 4);
    EXPECT_EQ(settings.in_name, "in");
    EXPECT_TRUE(settings.join);

    // "-" as a join's second name sends every text to standard error; an
    // empty argument before it names nothing.
    std::vector<const char *> to_output{"splynt", "/J", "piece.001", "", "-"};
    EXPECT_TRUE(joins_to_standard_output(read_command_line(static_cast<int>(to_output.size()), to_output.data())));
    // The unknown Q cancels the J beside it, so there is no join and "-" does not redirect the
    // texts.
    std::vector<const char *> unknown_letter{"splynt", "/JQ", "piece.001", "-"};
    EXPECT_FALSE(
        joins_to_standard_output(read_command_line(static_cast<int>(unknown_letter.size()), unknown_letter.data())));
}
