// The harness itself, against wine_probe: what the Windows tests rely on
// reaches the program and comes back unchanged.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "run_wine.h"

namespace {

// The toolchain links the C++ runtime in: no libstdc++-6.dll,
// libgcc_s_seh-1.dll or libwinpthread-1.dll to ship beside the program.
TEST(WineHarness, ProbeImportsOnlyTheSystemsDlls)
{
    EXPECT_EQ(imported_dlls(WINE_PROBE), (std::vector<std::string>{"KERNEL32.dll", "msvcrt.dll"}));
}

TEST(WineHarness, ArgumentsArriveAsTyped)
{
    TempDir dir;
    const std::vector<std::string> arguments = {
        "café crème", "中文名.txt", "two  blanks", "", "tab\there", "a\"b", "end\\", "C:\\dir with space\\", "/S1440/X"};
    std::string expected;
    for (const std::string &argument : arguments)
        expected += "[" + argument + "]\r\n";
    std::vector<std::string> command = {"args"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    RunResult run = run_wine(dir.path(), WINE_PROBE, command);
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

TEST(WineHarness, InputArrivesWholeThroughAPipeOrAFile)
{
    TempDir dir;
    // Line ends of every kind, a Ctrl-Z and a zero byte, then more than a
    // pipe holds, so feeding and reading must go on together.
    const std::string input = "a\r\nb\rc\n\x1a" + std::string(1, '\0') + "z" + random_bytes(1 << 20);
    const struct {
        WineInput kind;
        const char *seen_as;
    } cases[] = {{WineInput::PIPE, "pipe\r\n"}, {WineInput::FILE, "disk\r\n"}};
    for (const auto &c : cases) {
        RunResult run = run_wine(dir.path(), WINE_PROBE, {"stdin"}, input, c.kind);
        EXPECT_TRUE(run.out == input) << c.seen_as << "output of " << run.out.size() << " bytes";
        EXPECT_EQ(run.err, c.seen_as);
        EXPECT_EQ(run.status, 0);
    }
}

TEST(WineHarness, ExitStatusIsTheLowByteAndNeverZeroForAFailure)
{
    TempDir dir;
    const struct {
        const char *code;
        int status;
    } cases[] = {{"0", 0}, {"1", 1}, {"255", 255}, {"259", 3}, {"256", 1}, {"0x10000", 1}};
    for (const auto &c : cases)
        EXPECT_EQ(run_wine(dir.path(), WINE_PROBE, {"exit", c.code}).status, c.status) << c.code;
}

TEST(WineHarness, ARunPastItsTimeBoundIsKilled)
{
    TempDir dir;
    RunResult run = run_wine(dir.path(), WINE_PROBE, {"sleep", "60000"}, "", WineInput::PIPE, 2);
    EXPECT_EQ(run.status, 128 + SIGKILL);
}

TEST(WineHarness, DriveLetterShowsItsDirectoryUntilItGoes)
{
    TempDir dir, elsewhere;
    {
        WineDrive drive('T', dir.path());
        ASSERT_TRUE(drive.mapped()) << drive.problem();
        RunResult run = run_wine(elsewhere.path(), WINE_PROBE, {"create", "T:\\made.txt"});
        EXPECT_EQ(run.out, "created\r\n");
        EXPECT_EQ(dir.read("made.txt"), "probe\r\n");
        // CREATE_NEW leaves an existing file alone: ERROR_FILE_EXISTS.
        run = run_wine(elsewhere.path(), WINE_PROBE, {"create", "T:\\made.txt"});
        EXPECT_EQ(run.out, "error 80\r\n");
    }
    // wine answers ERROR_FILE_NOT_FOUND once the letter is gone.
    RunResult run = run_wine(elsewhere.path(), WINE_PROBE, {"create", "T:\\again.txt"});
    EXPECT_EQ(run.out, "error 2\r\n");
    EXPECT_FALSE(dir.exists("again.txt"));
}

TEST(WineHarness, SmallDriveShowsItsFreeSpaceAsItFillsAndChanges)
{
    SmallDrive drive(1 << 20);
    if (!drive.mounted())
        GTEST_SKIP() << drive.skip_reason();
    TempDir dir;
    RunResult run = run_wine(dir.path(), WINE_PROBE, {"free", "E:\\"});
    EXPECT_EQ(run.out, "1048576\r\nNTFS\r\n");

    std::ofstream(drive.path() + "/block", std::ios::binary) << random_bytes(300000);
    // Run from the drive itself: its folder is E:\ to the program.
    run = run_wine(drive.path(), WINE_PROBE, {"free", "."});
    EXPECT_EQ(run.out, std::to_string(drive.free_space()) + "\r\nNTFS\r\n");
    EXPECT_LT(drive.free_space(), 1048576 - 300000);

    ASSERT_TRUE(drive.change(2 << 20));
    run = run_wine(dir.path(), WINE_PROBE, {"free", "E:"});
    EXPECT_EQ(run.out, "2097152\r\nNTFS\r\n");
}

} // namespace
