/*
 * Checks the rules that turn a series name into numbered output names, and two helpers that take a
 * name apart: one cuts the extension, the other tells whether a name points at a drive or
 * directory. The naming tests go through `first_output_name`, which resets the settings and
 * `named` and then asks for one name. `named` keeps its state afterwards, so a test can go on
 * asking for names from where the helper stopped.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/settings.h"
#include "files/output_series.h"

// The first output name the series name `series` gives, under the disk
// pause, where the numbers may wrap past 999 (without it, a run that gets
// there ends, which the whole-program tests show).
static OutputSeries named;

static std::string first_output_name(const std::string &series, bool outputs_exist)
{
    clear_settings();
    settings_to_fill().pause_for_disk = true;
    settings_to_fill().out_name = series;
    named = OutputSeries{};
    // Only the presence of a created name matters to the expected results: for "PART" it moves the
    // first name from .001 to .002.
    if (outputs_exist)
        named.created.names.push_back(series + ".001");
    begin_series(named);
    name_next_output(named);
    return named.current.name;
}

struct NameCase {
    std::string series;
    bool outputs_exist;
    std::string expected;
};

// The number comes from what follows the first point of the last component, plus one if outputs
// exist; without an extension it starts at 1. Text that is no number, or a negative one, counts as
// 0, so "X.TXT.5" gives .000, and only the last three digits stay: 1234 becomes .234, and 999 plus
// one becomes .000.
TEST(NextOutputName, NumbersOnFromTheExtensionOfTheLastComponent)
{
    const std::string long_directory(4000, 'd');
    const std::string long_base = long_directory + ".v1/" + std::string(200, 'b');
    const NameCase cases[] = {
        {"B:PART", false, "B:PART.001"},
        {"B:PART.001", true, "B:PART.002"},
        {"B:PART.5", false, "B:PART.005"},
        {"B:PART.005", true, "B:PART.006"},
        {"OUT.TXT", false, "OUT.000"},
        {"OUT.000", true, "OUT.001"},
        {"PART", true, "PART.002"},
        {"X.42", false, "X.042"},
        {"X.999", false, "X.999"},
        {"X.999", true, "X.000"},
        {"X.000", true, "X.001"},
        {"X.1234", false, "X.234"},
        {"X.", false, "X.000"},
        {"X.5.txt", false, "X.005"},
        {"X.TXT.5", false, "X.000"},
        {"./part", false, "./part.001"},
        {"../backup/part", false, "../backup/part.001"},
        {"../backup/part.003", true, "../backup/part.004"},
        {"dir.v2/part", false, "dir.v2/part.001"},
        {"dir.v2/part.7", true, "dir.v2/part.008"},
        {"/abs/path/x", false, "/abs/path/x.001"},
        {".profile", false, ".000"},
        {"dir.v2/.hidden", false, "dir.v2/.000"},
        {"dir/", false, "dir/.001"},
        {"X.-5", false, "X.000"},
        {"X.-5", true, "X.001"},
        {long_base, false, long_base + ".001"},
        {long_base + ".998", true, long_base + ".999"},
    };
    for (const NameCase &c : cases)
        EXPECT_EQ(first_output_name(c.series, c.outputs_exist), c.expected)
            << "series " << c.series.substr(0, 40) << (c.outputs_exist ? " (outputs exist)" : "");
}

TEST(NextOutputName, WalksAThousandNumbersAndWraps)
{
    EXPECT_EQ(first_output_name("PART", false), "PART.001");
    // The helper has already taken .001, so these 999 calls lead to number 1000, which is written
    // as .000.
    for (int i = 2; i <= 1000; ++i)
        name_next_output(named);
    EXPECT_EQ(named.current.name, "PART.000");
    name_next_output(named);
    EXPECT_EQ(named.current.name, "PART.001");
}

TEST(CutAtExtension, CutsAtTheFirstPointOfTheLastComponent)
{
    const std::pair<std::string, std::string> cases[] = {
        {"A:DATA.TXT", "A:DATA"},
        {"plain", "plain"},
        {"file.tar.gz", "file"},
        {"dir.v2/file.tar.gz", "dir.v2/file"},
        {"dir.v2/file", "dir.v2/file"},
        {"../backup/part", "../backup/part"},
        {"./part.iso", "./part"},
        {".hidden", ""},
        {"dir/.hidden", "dir/"},
        {std::string(4000, 'a') + ".d/x.iso", std::string(4000, 'a') + ".d/x"},
    };
    for (const auto &[name, cut] : cases) {
        std::string text = name;
        cut_at_extension(text);
        EXPECT_EQ(text, cut) << "name " << name.substr(0, 40);
    }
}

// Either a slash anywhere or a colon right after a single first character is enough; "BB:PART" and
// ":B" have their colon in the wrong place.
TEST(NamesADrive, DriveLetterOrDirectory)
{
    const std::pair<const char *, bool> cases[] = {
        {"B:PART", true}, {"B:", true},   {"./part", true}, {"/abs/x", true},
        {"dir/x", true},  {"part", false}, {"", false},      {"B", false},
        {":B", false},    {"BB:PART", false},
    };
    for (const auto &[name, drive] : cases)
        EXPECT_EQ(names_a_drive(name), drive) << "name " << name;
}
