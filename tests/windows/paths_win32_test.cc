// The Windows rules for names, which are plain C++ and so are checked on
// every build; the wine tests show them at work in the real program.
#include <gtest/gtest.h>

#include <string>

#include "platform/paths.h"

// The first character alone decides, so even a path such as /tmp/part counts as options, while
// C:/dir/part does not, its slash coming later. A lone slash is still an option argument; an empty
// one is not.
TEST(WindowsNames, EveryArgumentThatStartsWithASlashHoldsOptions)
{
    const std::pair<const char *, bool> cases[] = {
        {"/S1440/X", true}, {"/X", true}, {"/tmp/part", true}, {"/", true},
        {"\\dir\\part", false}, {"C:/dir/part", false}, {"part", false}, {"", false},
    };
    // EXPECT, not ASSERT, so one wrong row does not hide the rows after it.
    for (const auto &[argument, options] : cases)
        EXPECT_EQ(is_option_argument(argument), options) << "argument " << argument;
}

TEST(WindowsNames, LastComponentStartsAfterTheLastBackslashSlashOrColon)
{
    // Starts are byte offsets: in E:\a.b\c/d the last separator is the slash at 8, so the
    // component starts at 9. For E: the start is 2, the name's length, which leaves an empty
    // component.
    const std::pair<const char *, std::size_t> cases[] = {
        {"part.001", 0},       {"dir.v2\\part", 7},     {"dir.v2/part", 7}, {"E:PART.5", 2},
        {"E:\\a.b\\c/d", 9},   {"a.b:stream", 4},       {"\\\\srv\\sh.r\\p", 11}, {"E:", 2},
    };
    for (const auto &[name, start] : cases)
        EXPECT_EQ(last_component_start(name), start) << "name " << name;
}

TEST(WindowsNames, ADriveLetterOrAUncPathDesignatesADisk)
{
    // One letter and a colon, or two backslashes, must open the name: EE:PART has a letter too
    // many, \part a backslash too few.
    const std::pair<const char *, bool> cases[] = {
        {"E:PART", true},  {"e:\\pieces\\part", true}, {"E:", true},     {"\\\\server\\share\\part", true},
        {"\\\\?\\E:\\part", true}, {"pieces\\part", false}, {"pieces/part", false}, {"\\part", false},
        {"part", false},   {"", false},  {"EE:PART", false},
    };
    for (const auto &[name, drive] : cases)
        EXPECT_EQ(names_a_drive(name), drive) << "name " << name;
}

// Windows answers these names with a device in any directory, whatever
// follows the first point and however many blanks come before it.
TEST(WindowsNames, ReservedNamesAreDevicesWithAnyExtensionCaseOrTrailingBlanks)
{
    const std::pair<const char *, bool> cases[] = {
        {"nul", true},           {"NUL", true},           {"Nul.001", true},     {"nul.tar.gz", true},
        {"con", true},           {"prn", true},           {"aux", true},         {"E:aux", true},
        {"com1", true},          {"COM9", true},          {"lpt1", true},        {"LpT9.txt", true},
        {"com\xC2\xB9", true},   {"LPT\xC2\xB2.x", true}, {"com\xC2\xB3", true}, {"nul ", true},
        {"nul   .txt", true},    {"C:\\dir\\con", true},  {"dir/prn.001", true},
        {"\\\\srv\\share\\aux", true},
        {"nul.", true},          {"com0", false},         {"com10", false},      {"lpt", false},
        {"com\xC2\xB4", false},  {"com\xC2\xB9\xC2\xB9", false}, {" nul", false}, {"nul_", false},
        {"nulx.txt", false},     {"conin", false},        {"null", false},       {"nul\\part", false},
        {"x.nul", false},        {"E:", false},           {"", false},           {"part", false},
        // A device name followed by a colon is the device too.
        {"NUL:", true},          {"nul:part", true},      {"CON:x", true},       {"E:NUL:", true},
        {"dir\\com1:x.txt", true}, {"E:part", false},      {"nulx:part", false},  {"part:nul.txt", true},
    };
    for (const auto &[name, device] : cases)
        EXPECT_EQ(names_a_device(name), device) << "name " << name;
}

// Of the device names, those of NUL are the null device, which a join may
// take as its output.
TEST(WindowsNames, NulInEveryFormIsTheNullDevice)
{
    const std::pair<const char *, bool> cases[] = {
        {"NUL", true},   {"nul", true},       {"Nul.txt", true}, {"NUL:", true},  {"nul:part", true},
        {"E:NUL", true}, {"C:\\dir\\nul ", true}, {"CON", false},    {"null", false}, {"E:", false},
        {"part", false}, {"nul\\part", false},
    };
    for (const auto &[name, null_device] : cases)
        EXPECT_EQ(names_the_null_device(name), null_device) << "name " << name;
}
