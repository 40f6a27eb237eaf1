// The Windows rules for names, which are plain C++ and so are checked on
// every build; the wine tests show them at work in the real program.
#include <gtest/gtest.h>

#include <string>

#include "platform/paths.h"

TEST(WindowsNames, EveryArgumentThatStartsWithASlashHoldsOptions)
{
    const std::pair<const char *, bool> cases[] = {
        {"/S1440/X", true}, {"/X", true}, {"/tmp/part", true}, {"/", true},
        {"\\dir\\part", false}, {"C:/dir/part", false}, {"part", false}, {"", false},
    };
    for (const auto &[argument, options] : cases)
        EXPECT_EQ(is_option_argument(argument), options) << "argument " << argument;
}

TEST(WindowsNames, LastComponentStartsAfterTheLastBackslashSlashOrColon)
{
    const std::pair<const char *, std::size_t> cases[] = {
        {"part.001", 0},       {"dir.v2\\part", 7},     {"dir.v2/part", 7}, {"E:PART.5", 2},
        {"E:\\a.b\\c/d", 9},   {"a.b:stream", 4},       {"\\\\srv\\sh.r\\p", 11}, {"E:", 2},
    };
    for (const auto &[name, start] : cases)
        EXPECT_EQ(last_component_start(name), start) << "name " << name;
}

TEST(WindowsNames, ADriveLetterOrAUncPathDesignatesADisk)
{
    const std::pair<const char *, bool> cases[] = {
        {"E:PART", true},  {"e:\\pieces\\part", true}, {"E:", true},     {"\\\\server\\share\\part", true},
        {"\\\\?\\E:\\part", true}, {"pieces\\part", false}, {"pieces/part", false}, {"\\part", false},
        {"part", false},   {"", false},  {"EE:PART", false},
    };
    for (const auto &[name, drive] : cases)
        EXPECT_EQ(names_a_drive(name), drive) << "name " << name;
}
