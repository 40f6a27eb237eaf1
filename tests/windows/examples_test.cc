// The examples of the Windows manual and of README.txt, each run here as
// written, under wine: E: and D: are folders of the test, the current
// folder is E:\, and the Command Prompt's lines run in wine's cmd. And the
// manual as a browser shows it: its examples and its usage text as typed
// and as the program writes them.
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
    return line.starts_with("splynt ") || line.starts_with("copy ") || line.starts_with("fc /b ");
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
        "splynt backup.zip part /S1440/V/X",
        "splynt backup.zip part /S100000/V/X",
        "splynt /J/V part.001 D:\\backup.zip",
        "splynt /J/V part.001 NUL",
        "splynt \"D:\\Videos\\Holiday 2026.mp4\" \"E:\\Holiday 2026\" /S700000/X",
        "splynt D:\\disk.img E:DISK /F",
        "splynt D:\\backup.zip E:PART /F",
        "splynt D:\\backup.zip E: /F",
        "splynt D:\\backup.zip E:PART /F/V",
        "copy /y E:PART.* D:\\pieces\\",
        "splynt /J E:PART.001 D:\\backup.zip",
        "splynt /J E:PART.001 D:\\backup.zip /F/V",
        "copy /b PART.001 + PART.002 + PART.003 D:\\backup.zip",
        "copy /b \"Holiday 2026.001\" + \"Holiday 2026.002\" \"Holiday 2026.mp4\"",
        "fc /b D:\\backup.zip C:\\original\\backup.zip",
        "splynt firmware.bin clean /N1/D/X && move /y clean.001 firmware.bin",
        "splynt \"%%f\" \"pieces\\%%~nf\" /S1000/L/X",
        "splynt backup.zip part /S1440/R2/X",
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

// The README's /V and /J/V, and the manual's: the list is sha256sum's,
// and the checked join brings the file back or says which piece is wrong.
TEST_F(WindowsExampleRuns, ChecksumListAndTheCheckedJoin)
{
    e.write("backup.zip", backup);
    RunResult run = command_prompt("splynt backup.zip part /S100000/V/X");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    RunResult listed = run_program_in(e.path(), "sha256sum", {"part.001"});
    EXPECT_EQ(e.read("part.sha256"), listed.out + list_end(true, 1, backup.size())) << "not sha256sum's lines, with LF";
    EXPECT_EQ(run_program_in(e.path(), "sha256sum", {"--strict", "-c", "part.sha256"}).status, 0);
    run = command_prompt("splynt /J/V part.001 D:\\backup.zip");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(d.read("backup.zip") == backup);
    // Checked, and nothing kept.
    Files before = e.files();
    run = command_prompt("splynt /J/V part.001 NUL");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(e.files() == before);

    for (const char *name : {"part.001", "part.sha256"})
        unlink(e.file(name).c_str());
    unlink(d.file("backup.zip").c_str());
    run = command_prompt("splynt backup.zip part /S1440/V/X");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run_program_in(e.path(), "sha256sum", {"--strict", "-c", "part.sha256"}).status, 0);
    // A damaged piece, a missing one, no list: each ends the join with its
    // message, and leaves no output behind.
    const std::string piece = e.read("part.002");
    std::string damaged = piece;
    damaged[1000] ^= 1;
    e.write("part.002", damaged);
    run = command_prompt("splynt /J/V part.001 D:\\backup.zip");
    EXPECT_NE(run.err.find("part.002 does not match the checksum list"), std::string::npos) << run.err;
    EXPECT_EQ(run.status, 1);
    e.write("part.002", piece);
    unlink(e.file("part.003").c_str());
    run = command_prompt("splynt /J/V part.001 D:\\backup.zip");
    EXPECT_NE(run.err.find("part.003 is missing from the series"), std::string::npos) << run.err;
    EXPECT_EQ(run.status, 1);
    unlink(e.file("part.sha256").c_str());
    run = command_prompt("splynt /J/V part.001 D:\\backup.zip");
    EXPECT_NE(run.err.find("part.sha256 is not there: /V checks against the checksum list"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(files_in(d.path()), Files{});
}

// The README's /R: the recovery files from which par2 rebuilds two pieces.
TEST_F(WindowsExampleRuns, RecoveryFilesRebuildTwoPieces)
{
    if (run_program_in("/", "par2", {"--version"}).status != 0)
        GTEST_SKIP() << "par2 is not installed (Debian's par2)";
    std::string input = random_bytes(5000000, 67);
    e.write("backup.zip", input);
    RunResult run = command_prompt("splynt backup.zip part /S1440/R2/X");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    for (const char *name : {"part.004", "part.par2", "part.vol00+8.par2", "part.vol08+8.par2"})
        EXPECT_TRUE(e.exists(name)) << name;
    const std::string first = e.read("part.001"), third = e.read("part.003");
    unlink(e.file("part.001").c_str());
    e.write("part.003", third.substr(0, 1000));
    EXPECT_EQ(run_program_in(e.path(), "par2", {"repair", "-q", "-q", "part.par2"}).status, 0);
    EXPECT_TRUE(e.read("part.001") == first);
    EXPECT_TRUE(e.read("part.003") == third);
}

// The README's sticks: a split with /F/V onto one stick after another in
// E:, the join back from them with /J/F/V, and the pieces gathered in one
// folder with copy, joined there by copy /b and by /J/V. Each line runs in
// cmd as written; the sticks are small tmpfs disks changed at the prompts.
TEST(WindowsReadme, SticksOneAfterAnotherThenJoinedFromThemOrGathered)
{
    SmallDrive drive(256 * 1024);
    if (!drive.mounted())
        GTEST_SKIP() << drive.skip_reason();
    TempDir here, d;
    WineDrive d_drive('D', d.path());
    ASSERT_TRUE(d_drive.mapped()) << d_drive.problem();
    const std::string input = random_bytes(static_cast<std::size_t>(drive.free_space()) * 5 / 2, 31);
    d.write("backup.zip", input);
    here.write("splynt.exe", read_file(WINDOWS_SPLYNT));
    auto command_prompt = [&](const std::string &lines, const std::vector<WineStep> &steps) {
        here.write("example.bat", with_crlf("@echo off\n" + lines + "\n"));
        return run_wine_steps(here.path(), "cmd", {"/c", "example.bat"}, steps);
    };
    std::vector<Files> sticks;
    auto next_stick = [&] {
        sticks.push_back(files_in(drive.path()));
        ASSERT_TRUE(drive.change(256 * 1024));
    };
    auto put_in = [&](std::size_t stick) {
        ASSERT_TRUE(drive.change(256 * 1024));
        for (const auto &[name, bytes] : sticks.at(stick))
            write_file(drive.path() + "/" + name, bytes);
    };

    SteppedRun split = command_prompt("splynt D:\\backup.zip E:PART /F/V",
                                      {{insert_disk("E:PART.001"), " "},
                                       {insert_disk("E:PART.002"), " ", next_stick},
                                       {insert_disk("E:PART.003"), " ", next_stick}});
    sticks.push_back(files_in(drive.path()));
    EXPECT_EQ(split.problem, "");
    EXPECT_EQ(split.status, 0) << split.out << split.err;
    ASSERT_EQ(sticks.size(), 3u) << split.out;
    // Each stick holds its piece and the list so far, which sha256sum checks.
    std::string joined;
    for (std::size_t k = 0; k < sticks.size(); ++k) {
        const std::string piece = piece_name("PART", k + 1);
        ASSERT_EQ(sticks[k].size(), 2u) << k;
        joined += sticks[k][piece];
        EXPECT_TRUE(sticks[k]["PART.sha256"].ends_with("  " + piece + "\n" +
                                                       list_end(k + 1 == sticks.size(), k + 1, joined.size())))
            << sticks[k]["PART.sha256"];
    }
    EXPECT_TRUE(joined == input);
    put_in(2);
    EXPECT_EQ(run_program_in(drive.path(), "sha256sum", {"--strict", "--ignore-missing", "-c", "PART.sha256"}).status,
              0);

    // Joined on another machine: no D:\backup.zip there yet.
    unlink(d.file("backup.zip").c_str());
    SteppedRun join = command_prompt("splynt /J E:PART.001 D:\\backup.zip /F/V",
                                     {{insert_disk("E:PART.001"), " ", [&] { put_in(0); }},
                                      {insert_disk("E:PART.002"), " ", [&] { put_in(1); }},
                                      {insert_disk("E:PART.003"), " ", [&] { put_in(2); }}});
    EXPECT_EQ(join.problem, "");
    EXPECT_EQ(join.err, "");
    EXPECT_EQ(join.status, 0) << join.out;
    EXPECT_TRUE(d.read("backup.zip") == input);
    unlink(d.file("backup.zip").c_str());

    // Gathered: mkdir once, then copy from each stick in turn.
    for (std::size_t k = 0; k < sticks.size(); ++k) {
        put_in(k);
        RunResult copied = command_prompt(k == 0 ? "mkdir D:\\pieces\ncopy /y E:PART.* D:\\pieces\\"
                                                 : "copy /y E:PART.* D:\\pieces\\",
                                          {});
        EXPECT_EQ(copied.status, 0) << copied.out << copied.err;
    }
    EXPECT_EQ(d.read("pieces/PART.sha256"), sticks[2]["PART.sha256"]);
    RunResult copied = command_prompt("cd /d D:\\pieces\ncopy /b PART.001 + PART.002 + PART.003 D:\\backup.zip", {});
    EXPECT_EQ(copied.status, 0) << copied.out << copied.err;
    EXPECT_TRUE(d.read("backup.zip") == input);
    unlink(d.file("backup.zip").c_str());
    // splynt's folder on the Path, as the README tells.
    RunResult checked = command_prompt("set PATH=" + windows_path(here.path()) + ";%PATH%\ncd /d D:\\pieces\n"
                                       "splynt /J/V PART.001 D:\\backup.zip",
                                       {});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    EXPECT_TRUE(d.read("backup.zip") == input);
}

// A character of an example as encodeURIComponent wrote it, back.
std::string percent_decoded(const std::string &text)
{
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            plain += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

// The text of each <pre> of the page `html` as headless Chromium shows it
// (innerText, which follows the layout: a <br/> is a line break there). The
// page is shown untouched in a frame of a page of the test's own, which
// writes the texts over its own body for --dump-dom.
std::vector<std::string> pre_texts_in_a_browser(const std::string &html)
{
    TempDir dir;
    dir.write("show.html",
              "<!DOCTYPE html><html><body><iframe id=\"page\" src=\"file://" + html + "\"></iframe><script>\n"
              "const page = document.getElementById('page');\n"
              "page.onload = () => {\n"
              "  const texts = Array.from(page.contentDocument.querySelectorAll('pre'), p => p.innerText);\n"
              "  document.body.textContent = texts.map(encodeURIComponent).join(' ');\n"
              "};\n"
              "</script></body></html>\n");
    ChildLimits limits;
    limits.timeout_seconds = 120;
    RunResult shown = run_program_limited(dir.path(), CHROMIUM,
                                          {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                                           "--allow-file-access-from-files", "--user-data-dir=" + dir.file("profile"),
                                           "--dump-dom", "file://" + dir.file("show.html")},
                                          "", limits);
    EXPECT_EQ(shown.status, 0) << shown.err;
    const std::size_t body = shown.out.find("<body>"), end = shown.out.find("</body>");
    if (body == std::string::npos || end == std::string::npos || end < body)
        return {};
    std::vector<std::string> texts;
    std::istringstream words(shown.out.substr(body + 6, end - body - 6));
    for (std::string word; words >> word;)
        texts.push_back(percent_decoded(word));
    return texts;
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Read as a Windows user reads it, in a browser: the usage text as
// splynt.exe writes it, the batch file and every command as the runs above
// give them to cmd; no line more, no blank line between.
TEST(WindowsManual, BrowserShowsEachExampleAndTheUsageTextAsTheProgramWritesThem)
{
    ASSERT_TRUE(std::string(CHROMIUM).starts_with("/")) << "no chromium: tools/install-deps --windows installs it";
    TempDir dir;
    RunResult unpack = run_program_in(dir.path(), "cmake", {"-E", "tar", "xf", WINDOWS_ZIP});
    ASSERT_EQ(unpack.status, 0) << unpack.err;
    const std::string folder = dir.file(std::string("splynt-") + SPLYNT_VERSION_TEXT + "-win64");
    const std::vector<std::string> shown = pre_texts_in_a_browser(folder + "/splynt.html");
    ASSERT_GE(shown.size(), 8u) << "found too few examples in the page";

    // The usage text as /? writes it: its lines without CR, bell or the
    // empty lines before it, and without the line that names this page.
    RunResult help = run_wine(dir.path(), folder + "/splynt.exe", {"/?"});
    ASSERT_EQ(help.status, 0) << help.err;
    std::string usage;
    for (const std::string &line : lines_of(help.out))
        if (!line.starts_with("See splynt.html"))
            usage += line + "\n";
    std::erase(usage, '\r');
    std::erase(usage, '\a');
    usage.erase(0, usage.find_first_not_of('\n'));

    // Lines for programs that wine has not.
    const std::vector<std::string> not_run = {"Get-FileHash part.001"};
    std::size_t usage_texts = 0;
    for (const std::string &text : shown) {
        if (text.starts_with("Syntax: ")) {
            EXPECT_EQ(text, usage);
            ++usage_texts;
        } else if (text.starts_with("@echo off")) {
            EXPECT_EQ(text, BATCH_FILE);
        } else {
            for (const std::string &line : lines_of(text))
                EXPECT_TRUE(std::ranges::find(tested_commands(), line) != tested_commands().end() ||
                            std::ranges::find(not_run, line) != not_run.end())
                    << "a line of an example that no run gives as shown: \"" << line << "\"";
        }
    }
    EXPECT_EQ(usage_texts, 1u);
}

} // namespace
