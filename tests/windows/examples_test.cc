// The examples of the Windows manual and of README.txt, each run here as
// written, under wine: E: and D: are folders of the test, the current
// folder is E:\, and the Command Prompt's lines run in wine's cmd.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "run_wine.h"
#include "test_data.h"

namespace {

using Files = std::map<std::string, std::string>;

std::string source_file(const std::string &name)
{
    std::string here = __FILE__;
    return read_file(here.substr(0, here.rfind("/tests/")) + "/" + name);
}

// A line of the manual as it reads: "\e" is a backslash, "\-" a minus.
std::string unescaped(std::string line)
{
    for (const auto &[escape, plain] : {std::pair{"\\e", "\\"}, std::pair{"\\-", "-"}})
        for (std::size_t at = line.find(escape); at != std::string::npos; at = line.find(escape, at + 1))
            line.replace(at, 2, plain);
    return line;
}

bool is_command(const std::string &line)
{
    return line.starts_with("splynt ") || line.starts_with("copy /b ") || line.starts_with("fc /b ");
}

// The commands in the Windows text: the manual's Windows examples and its
// WINDOWS section, and README.txt's indented lines.
std::vector<std::string> windows_commands()
{
    std::vector<std::string> found;
    auto take = [&](std::string line) {
        line = line.substr(std::min(line.find_first_not_of(' '), line.size()));
        if (is_command(line) && line.find("--help") == std::string::npos)
            found.push_back(line);
    };
    std::istringstream page(source_file("man/splynt.1"));
    bool examples = false, windows_section = false, windows_text = false, code = false;
    for (std::string line; std::getline(page, line);) {
        if (line.starts_with(".SH ")) {
            examples = line == ".SH EXAMPLES";
            windows_section = line == ".SH WINDOWS";
        }
        if (examples && line == ".ie \\n[windows] \\{\\")
            windows_text = true;
        else if (windows_text && line == ".\\}")
            windows_text = false;
        else if (line == ".EX" || line == ".EE")
            code = line == ".EX";
        else if (code && (windows_text || windows_section))
            take(unescaped(line));
    }
    std::istringstream readme(source_file("docs/windows-readme.txt.in"));
    for (std::string line; std::getline(readme, line);)
        if (line.starts_with("  "))
            take(line);
    return found;
}

const std::string BATCH_FILE = "@echo off\n"
                               "mkdir pieces\n"
                               "for %%f in (*.log) do (\n"
                               "    splynt \"%%f\" \"pieces\\%%~nf\" /S1000/L/X\n"
                               "    if errorlevel 1 exit /b 1\n"
                               ")\n";

// The commands the runs below give, as the documents write them.
const std::vector<std::string> &tested_commands()
{
    static const std::vector<std::string> commands = {
        "splynt backup.zip part /S1440/X",
        "splynt backup.zip part /S100000/X",
        "splynt \"D:\\Videos\\Holiday 2026.mp4\" \"E:\\Holiday 2026\" /S700000/X",
        "splynt D:\\disk.img E:DISK /F",
        "splynt D:\\backup.zip E:PART /F",
        "splynt D:\\backup.zip E: /F",
        "splynt /J E:PART.001 D:\\backup.zip",
        "splynt /J E:PART.001 D:\\backup.zip /F/V",
        "copy /b PART.001 + PART.002 + PART.003 D:\\backup.zip",
        "copy /b \"Holiday 2026.001\" + \"Holiday 2026.002\" \"Holiday 2026.mp4\"",
        "fc /b D:\\backup.zip C:\\original\\backup.zip",
        "splynt firmware.bin clean /N1/D/X && move /y clean.001 firmware.bin",
        "splynt \"%%f\" \"pieces\\%%~nf\" /S1000/L/X",
    };
    return commands;
}

TEST(WindowsExamples, EveryExampleOfTheWindowsDocumentsIsRunHere)
{
    std::vector<std::string> documented = windows_commands();
    EXPECT_GE(documented.size(), 10u) << "the examples were not found in the documents";
    for (const std::string &command : documented)
        EXPECT_NE(std::find(tested_commands().begin(), tested_commands().end(), command),
                  tested_commands().end())
            << "an example no test runs: " << command;
    std::string indented;
    std::istringstream lines(BATCH_FILE);
    for (std::string line; std::getline(lines, line);)
        indented += "  " + line + "\n";
    EXPECT_NE(source_file("docs/windows-readme.txt.in").find(indented), std::string::npos);
}

// E: and D: as two folders, the current folder E:\, C:\original in wine's C:.
class WindowsExampleRuns : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(e_drive.mapped()) << e_drive.problem();
        ASSERT_TRUE(d_drive.mapped()) << d_drive.problem();
    }
    void TearDown() override { std::filesystem::remove_all(original_dir()); }

    static std::string original_dir()
    {
        const char *chosen = std::getenv("SPLYNT_WINEPREFIX");
        return std::string(chosen && *chosen ? chosen : SPLYNT_WINE_PREFIX) + "/drive_c/original";
    }
    RunResult splynt(const std::vector<std::string> &arguments, const std::string &keys = "")
    {
        return run_wine(e.path(), WINDOWS_SPLYNT, arguments, keys);
    }
    // A line of the Command Prompt, from a batch file; splynt is found in
    // the current folder, as where the ZIP was unpacked.
    RunResult command_prompt(const std::string &lines)
    {
        e.write("splynt.exe", read_file(WINDOWS_SPLYNT));
        e.write("example.bat", with_crlf("@echo off\n" + lines + "\n"));
        RunResult run = run_wine(e.path(), "cmd", {"/c", "example.bat"});
        unlink(e.file("example.bat").c_str());
        unlink(e.file("splynt.exe").c_str());
        return run;
    }

    TempDir e, d;
    WineDrive e_drive{'E', e.path()};
    WineDrive d_drive{'D', d.path()};
    const std::string backup = random_bytes(3000000);
};

TEST_F(WindowsExampleRuns, SplitIntoTheCurrentFolderAndJoinWithCopy)
{
    e.write("backup.zip", backup);
    RunResult run = splynt({"backup.zip", "part", "/S1440/X"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(e.read("part.001") + e.read("part.002") + e.read("part.003"), backup);
    run = command_prompt("copy /b PART.001 + PART.002 + PART.003 D:\\backup.zip");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(d.read("backup.zip"), backup);
    std::filesystem::create_directories(original_dir());
    write_file(original_dir() + "/backup.zip", backup);
    // wine's fc answers 0 without comparing: the bytes were compared above.
    run = command_prompt("fc /b D:\\backup.zip C:\\original\\backup.zip");
    EXPECT_EQ(run.status, 0) << run.out << run.err;

    TempDir other;
    other.write("backup.zip", backup);
    run = run_wine(other.path(), WINDOWS_SPLYNT, {"backup.zip", "part", "/S100000/X"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(other.read("part.001"), backup);
}

TEST_F(WindowsExampleRuns, NamesWithBlanksAndDriveLetters)
{
    ASSERT_EQ(mkdir(d.file("Videos").c_str(), 0755), 0);
    d.write("Videos/Holiday 2026.mp4", backup);
    RunResult run = splynt({"D:\\Videos\\Holiday 2026.mp4", "E:\\Holiday 2026", "/S700000/X"});
    EXPECT_EQ(run.out, with_crlf(BANNER + writing("E:\\Holiday 2026.001")));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(e.read("Holiday 2026.001"), backup);
    // In two pieces, joined by copy.
    unlink(e.file("Holiday 2026.001").c_str());
    run = splynt({"D:\\Videos\\Holiday 2026.mp4", "E:\\Holiday 2026", "/S2000/X"});
    EXPECT_EQ(run.status, 0) << run.err;
    run = command_prompt("copy /b \"Holiday 2026.001\" + \"Holiday 2026.002\" \"Holiday 2026.mp4\"");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(e.read("Holiday 2026.mp4"), backup);
}

// One stick here, its free space larger than the input: one pause, one
// piece. The join of the pieces with the lists comes back stick by stick.
TEST_F(WindowsExampleRuns, DiskPauseOntoTheStickAndJoinBack)
{
    d.write("disk.img", backup);
    d.write("backup.zip", backup);
    const std::pair<std::vector<std::string>, std::string> splits[] = {
        {{"D:\\disk.img", "E:DISK", "/F"}, "DISK.001"},
        {{"D:\\backup.zip", "E:PART", "/F"}, "PART.001"},
        {{"D:\\backup.zip", "E:", "/F"}, "backup.001"},
    };
    for (const auto &[arguments, piece] : splits) {
        RunResult run = splynt(arguments, " ");
        EXPECT_EQ(run.out, with_crlf(BANNER + insert_disk("E:" + piece) + writing("E:" + piece)));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(e.read(piece), backup) << piece;
    }
    // /J needs the whole series: three pieces, then with their list.
    for (const char *piece : {"PART.001", "DISK.001", "backup.001"})
        unlink(e.file(piece).c_str());
    unlink(d.file("backup.zip").c_str());
    RunResult run = splynt({"D:\\disk.img", "E:PART", "/S1440/V/X"});
    EXPECT_EQ(run.status, 0) << run.err;
    run = splynt({"/J", "E:PART.001", "D:\\backup.zip"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(d.read("backup.zip"), backup);
    unlink(d.file("backup.zip").c_str());
    // After the last piece the last stick stays in for one more key.
    run = splynt({"/J", "E:PART.001", "D:\\backup.zip", "/F/V"}, "    ");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(d.read("backup.zip"), backup);
}

TEST_F(WindowsExampleRuns, TrimThenMoveAndABatchFileOfLogs)
{
    const std::string firmware = random_bytes(50000);
    e.write("firmware.bin", firmware + std::string(7000, '\0'));
    RunResult run = command_prompt("splynt firmware.bin clean /N1/D/X && move /y clean.001 firmware.bin");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(e.read("firmware.bin"), firmware);

    unlink(e.file("firmware.bin").c_str());
    e.write("app.log", text_lines(2500000, 71));
    e.write("db.log", text_lines(900000, 72));
    run = command_prompt(BATCH_FILE);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    for (const std::string log : {"app", "db"}) {
        std::string joined;
        for (const auto &[name, bytes] : files_in(e.file("pieces")))
            if (name.starts_with(log + "."))
                joined += bytes;
        EXPECT_EQ(joined, e.read(log + ".log")) << log;
    }
}

} // namespace
