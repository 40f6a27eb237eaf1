// The names only Windows gives a meaning of their own: the devices that
// every directory holds, and where --help sends a Windows user.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "run_wine.h"

namespace {

using Files = std::map<std::string, std::string>;

const std::string DEVICE = "a device name";

// CON.001 would be the screen and NUL.001 nothing at all: such a series is
// refused before its first piece, with or without the disk pause, and
// nothing is made in any directory.
TEST(WindowsDeviceNames, SeriesIsErrorNineBeforeAnythingIsCreated)
{
    TempDir dir;
    dir.write("in", "0123456789");
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    const char *const series[] = {
        "nul",      "NUL.txt",  "con",       "Aux.001",         "prn  ",      "com1",
        "LPT9.x",   "lpt1",     "COM9.5",    "com\xC2\xB9",     "LPT\xC2\xB3", "nul .bin",
        "sub\\con", "sub/Nul.5", "Z:aux",
    };
    for (const std::string name : series) {
        for (const char *options : {"/S1/X", "/F/X"}) {
            // A disk prompt would take the key and go on writing.
            RunResult run = run_wine(dir.path(), WINDOWS_SPLYNT, {"in", name, options}, " ");
            EXPECT_EQ(run.out, with_crlf(BANNER)) << name << " " << options;
            EXPECT_EQ(run.err, with_crlf(WRITE_ERROR + reason(name, DEVICE))) << name << " " << options;
            EXPECT_EQ(run.status, 1) << name << " " << options;
        }
    }
    // Typed at the series prompt.
    RunResult run = run_wine(dir.path(), WINDOWS_SPLYNT, {"in"}, "con.txt\r");
    EXPECT_EQ(run.out, with_crlf(BANNER + SERIES_PROMPT + "con.txt\n"));
    EXPECT_EQ(run.err, with_crlf(WRITE_ERROR + reason("con.txt", DEVICE)));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(dir.files(), (Files{{"in", "0123456789"}}));
    EXPECT_EQ(files_in(dir.file("sub")), Files{});
}

// Nothing is read from a device named as the input: the dialogue asks for
// another input, batch mode ends.
TEST(WindowsDeviceNames, InputIsErrorFour)
{
    TempDir dir;
    dir.write("in", "0123456789");
    for (const std::string name :
         {"nul", "CON.txt", "aux  ", "com3.bin", "lpt\xC2\xB2", "sub\\Prn.x", "nul  .txt"}) {
        RunResult run = run_wine(dir.path(), WINDOWS_SPLYNT, {name, "part", "/S1/X"});
        EXPECT_EQ(run.out, with_crlf(BANNER)) << name;
        EXPECT_EQ(run.err, with_crlf(NOT_FOUND + reason(name, DEVICE) + NO_NAMES + USAGE)) << name;
        EXPECT_EQ(run.status, 1) << name;
    }
    EXPECT_EQ(dir.files(), (Files{{"in", "0123456789"}}));

    RunResult run = run_wine(dir.path(), WINDOWS_SPLYNT, {"con", "part", "/S.004"}, "in\r");
    EXPECT_EQ(run.out, with_crlf(BANNER + INPUT_PROMPT + "in\n" + writing_lines("part", 3)));
    EXPECT_EQ(run.err, with_crlf(NOT_FOUND + reason("con", DEVICE)));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.files(), (Files{{"in", "0123456789"}, {"part.001", "0123"}, {"part.002", "4567"},
                                  {"part.003", "89"}}));
}

// Names a Windows user may take for devices, but which are files.
TEST(WindowsDeviceNames, NamesNearDevicesAreFiles)
{
    TempDir dir;
    dir.write("in", "0123456789");
    for (const std::string name : {"null", "com0", "com10", "lpt", "x.nul", " nul", "nul_", "conin"}) {
        RunResult run = run_wine(dir.path(), WINDOWS_SPLYNT, {"in", name, "/S999/X"});
        EXPECT_EQ(run.err, "") << name;
        EXPECT_EQ(run.status, 0) << name;
    }
    EXPECT_EQ(dir.files().size(), 9u);
}

// Explorer's "Copy as path" puts a full path in double quotes: pasted at
// either name prompt it is that path. A drive alone as the series puts the
// pieces at the top of the stick, each after its disk pause.
TEST(WindowsQuotedNames, CopyAsPathAtThePromptsAndADriveAloneUnderTheDiskPause)
{
    SmallDrive drive(256 * 1024);
    if (!drive.mounted())
        GTEST_SKIP() << drive.skip_reason();
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("My Files").c_str(), 0755), 0);
    dir.write("My Files/big report.txt", "0123456789");
    const std::string copied = "\"" + windows_path(dir.file("My Files")) + "\\big report.txt\"";
    SteppedRun run = run_wine_steps(dir.path(), WINDOWS_SPLYNT, {"/S.004"},
                                    {{INPUT_PROMPT, copied + "\r"},
                                     {SERIES_PROMPT, "\"E:\"\r"},
                                     {FLOPPY_QUESTION, "yn"},
                                     {insert_disk("E:big report.001"), " "},
                                     {insert_disk("E:big report.002"), " "},
                                     {insert_disk("E:big report.003"), " "}},
                                    20);
    EXPECT_EQ(run.problem, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    const std::string last = insert_disk("E:big report.003") + writing("E:big report.003");
    EXPECT_NE(run.out.find(with_crlf(last)), std::string::npos) << run.out;
    EXPECT_EQ(files_in(drive.path()),
              (Files{{"big report.001", "0123"}, {"big report.002", "4567"}, {"big report.003", "89"}}));
    EXPECT_EQ(dir.files(), Files{});
    EXPECT_EQ(files_in(dir.file("My Files")), (Files{{"big report.txt", "0123456789"}}));
}

// The usage text, and the manual that came in the ZIP instead of man.
TEST(WindowsHelp, HelpPointsToTheManualBesideTheProgram)
{
    TempDir dir;
    std::string usage = USAGE;
    usage.erase(usage.find('\a'), 1);
    for (const char *asked : {"--help", "/?"}) {
        RunResult run = run_wine(dir.path(), WINDOWS_SPLYNT, {asked});
        EXPECT_EQ(run.out, with_crlf(usage + "See splynt.html for the whole manual.\n")) << asked;
        EXPECT_EQ(run.err, "") << asked;
        EXPECT_EQ(run.status, 0) << asked;
    }
    EXPECT_EQ(dir.files(), Files{});
}

} // namespace
