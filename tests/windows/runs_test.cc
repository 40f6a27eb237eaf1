// Whole runs of splynt.exe under wine, held against the Linux build: on the
// same files, arguments and answers both must make the same pieces, byte for
// byte, and the same texts, the Windows ones with CR LF line ends.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "run_wine.h"

namespace {

using Files = std::map<std::string, std::string>;

// Lines with CR LF and LF ends, page ends, a Ctrl-Z near the end and a
// trailing run of one byte: every option has something to find in it.
std::string mixed_input()
{
    std::string text;
    for (unsigned k = 0; text.size() < 150000; ++k)
        text += text_lines(4000 + 97 * k, k + 1) + (k % 3 == 0 ? "\f" : "") + "\r\n";
    return text + "end\x1a after the mark\n" + std::string(6000, 'z');
}

struct BothRuns {
    RunResult linux_run, windows_run;
    Files linux_files, windows_files;
};

// Runs the Linux splynt and splynt.exe on `files`, each in a directory of
// its own, with the same arguments and answers (a file and a pipe on
// standard input).
BothRuns run_both(const Files &files, const std::vector<std::string> &arguments,
                  const std::string &answers = "")
{
    TempDir linux_dir, windows_dir;
    for (const auto &[name, bytes] : files) {
        linux_dir.write(name, bytes);
        windows_dir.write(name, bytes);
    }
    BothRuns runs;
    runs.linux_run = run_program_in(linux_dir.path(), SPLYNT_BINARY, arguments, answers);
    runs.windows_run = run_wine(windows_dir.path(), WINDOWS_SPLYNT, arguments, answers);
    runs.linux_files = linux_dir.files();
    runs.windows_files = windows_dir.files();
    return runs;
}

std::string shown(const std::vector<std::string> &arguments, const std::string &answers)
{
    std::string text;
    for (const std::string &argument : arguments)
        text += "[" + argument + "] ";
    return text + "answers [" + answers + "]";
}

struct Case {
    Files files;
    std::vector<std::string> arguments;
    std::string answers;
};

// Standard error without its reason lines, which give each system's own
// words (and on Linux a hint about names that start with "/"); `count`
// becomes how many there were.
std::string without_reasons(const std::string &err, std::size_t &count)
{
    std::string kept;
    count = 0;
    for (std::size_t at = 0; at < err.size();) {
        std::size_t end = err.find('\n', at);
        end = end == std::string::npos ? err.size() : end + 1;
        if (err.compare(at, 8, "splynt: ") == 0)
            ++count;
        else
            kept += err.substr(at, end - at);
        at = end;
    }
    return kept;
}

// The files of a run, to show where the two runs differ.
std::string names_and_sizes(const Files &files)
{
    std::string text;
    for (const auto &[name, bytes] : files)
        text += name + " (" + std::to_string(bytes.size()) + ") ";
    return text;
}

// Both builds did the same; `pieces` is how many files the Windows run
// must have made beside the ones it was given.
void expect_same(const Case &c, std::size_t pieces)
{
    BothRuns runs = run_both(c.files, c.arguments, c.answers);
    std::string label = shown(c.arguments, c.answers);
    EXPECT_EQ(runs.windows_run.out, with_crlf(runs.linux_run.out)) << label;
    std::size_t windows_reasons = 0, linux_reasons = 0;
    EXPECT_EQ(without_reasons(runs.windows_run.err, windows_reasons),
              with_crlf(without_reasons(runs.linux_run.err, linux_reasons)))
        << label;
    EXPECT_EQ(windows_reasons, linux_reasons) << label;
    EXPECT_EQ(runs.windows_run.status, runs.linux_run.status) << label;
    EXPECT_TRUE(runs.windows_files == runs.linux_files)
        << label << "\nWindows: " << names_and_sizes(runs.windows_files)
        << "\nLinux: " << names_and_sizes(runs.linux_files);
    std::size_t made = 0;
    for (const auto &entry : runs.windows_files)
        made += c.files.count(entry.first) == 0 ? 1 : 0;
    EXPECT_EQ(made, pieces) << label;
}

TEST(WindowsRuns, BatchSplitsMakeTheLinuxPieces)
{
    const Files in = {{"in", mixed_input()}};
    const std::pair<std::vector<std::string>, std::size_t> cases[] = {
        {{"in", "part", "/S20/X"}, 9},
        {{"in", "part", "/S1.5/X"}, 108},
        {{"in", "part", "/N7/X"}, 7},
        {{"in", "part", "/S20/L/X"}, 9},
        {{"in", "part", "/S20/P/X"}, 10},
        {{"in", "part", "/N3/L/X"}, 3},
        {{"in", "part.7", "/s40lx"}, 5},
        {{"in", "one", "/N1/E/X"}, 1},
        {{"in", "one", "/N1/D/X"}, 1},
        {{"/X", "in", "/S", "30", "part", "/L"}, 0},
        {{"in", "whole", "/S999999/X"}, 1},
    };
    for (const auto &[arguments, pieces] : cases)
        expect_same({in, arguments, ""}, pieces);
}

TEST(WindowsRuns, DialogueThroughPipedAnswers)
{
    const Files in = {{"in.dat", mixed_input()}};
    const std::pair<Case, std::size_t> cases[] = {
        // LF, CR LF and CR line ends each answer a name.
        {{in, {}, "in.dat\npart\ns20\nny"}, 9},
        {{in, {}, "in.dat\r\npart\r\nn3\r\nny"}, 3},
        {{in, {}, "in.dat\rpart\rs50\ryn"}, 4},
        // The series named after the input, a single output stopping at Ctrl-Z.
        {{in, {"in.dat"}, "\rn1\ry"}, 1},
        {{in, {"in.dat"}, "\rn1\rnn"}, 1},
        // Backspace, and keys the number question does not take.
        {{in, {"in.dat", "part"}, "s2x\b40\rnn"}, 5},
        // Esc, or answers that run out, abandon the run: its empty piece goes.
        {{in, {"in.dat", "part"}, "s\x1b"}, 0},
        {{in, {"in.dat", "part"}, "s20"}, 0},
    };
    for (const auto &[c, pieces] : cases)
        expect_same(c, pieces);
}

TEST(WindowsRuns, ExistingPieceInBatchAndInTheDialogue)
{
    const std::string input = mixed_input();
    const std::pair<Case, std::size_t> cases[] = {
        {{{{"in", input}, {"part.001", "old"}}, {"in", "part", "/S50/X"}, ""}, 0},
        {{{{"in", input}, {"part.002", "old"}}, {"in", "part", "/S50/X"}, ""}, 1},
        {{{{"in", input}, {"part.001", "old"}}, {"in", "part", "/S50"}, "y"}, 3},
        {{{{"in", input}, {"part.001", "old"}}, {"in", "part", "/S50"}, "nother\r"}, 4},
        // The input itself is never offered for deletion.
        {{{{"part.001", input}}, {"part.001", "part", "/S50"}, "other\r"}, 4},
    };
    for (const auto &[c, pieces] : cases)
        expect_same(c, pieces);
}

TEST(WindowsRuns, MissingInputAndMistakenArguments)
{
    const Files in = {{"in", mixed_input()}};
    const std::pair<Case, std::size_t> cases[] = {
        {{in, {"missing", "part", "/S20/X"}, ""}, 0},
        {{in, {"missing", "part", "/S20"}, "in\r"}, 9},
        {{in, {"/X"}, ""}, 0},
        {{in, {"in", "part", "/X"}, ""}, 0},
        {{in, {"in", "part", "/Q/S20/X"}, ""}, 0},
        {{in, {"in", "a", "b", "/S20/X"}, ""}, 0},
        {{in, {"in", "part", "/N0/X"}, ""}, 0},
        {{in, {"in", "part", "/S0/X"}, ""}, 0},
        {{in, {"in", "part", "/N40000/X"}, ""}, 0},
        {{in, {"in", "part", std::string(4096, 'a'), "/S20/X"}, ""}, 0},
    };
    for (const auto &[c, pieces] : cases)
        expect_same(c, pieces);
}

// A device opened as the input is refused in Windows' words, which know no
// regular files or block devices.
TEST(WindowsRuns, DeviceAsTheInputIsNoFileOnADisk)
{
    TempDir dir;
    RunResult run = run_wine(dir.path(), WINDOWS_SPLYNT, {"Z:\\dev\\zero", "part", "/S1/X"});
    EXPECT_EQ(run.err, with_crlf(NOT_FOUND + reason("Z:\\dev\\zero", "not a file on a disk") + NO_NAMES + USAGE));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(dir.files(), Files{});
}

// Written out here, so a text changed in both builds alike still fails.
TEST(WindowsRuns, MessagesAndUsageTextEndTheirLinesWithCrLf)
{
    TempDir dir;
    RunResult run = run_wine(dir.path(), WINDOWS_SPLYNT, {"/X"});
    EXPECT_EQ(run.out, "SPLYNT Ver. " SPLYNT_VERSION_TEXT "\r\n\r\n");
    EXPECT_EQ(run.err, "You must include /F, /S or /N if you have the /X option\a\r\n"
                       "You must have correct file names with /X option\a\r\n"
                       "\r\n\r\nSyntax: SPLYNT inname.ext outname [/LPEDFVX][Nxxx][Sxxx][Rn]\r\n"
                       "        SPLYNT /J piece.001 outname [/FVX]\r\n\r\n"
                       "Correct options are: /L - line end   /P - page end   /E - end of file\r\n"
                       "     /D - Duplicates /F - Floppy     /X - batch file /N - #  /S - size\r\n"
                       "     /V - checksums  /J - join       /R - recovery\a\r\n");
    EXPECT_EQ(run.status, 1);
}

TEST(WindowsRuns, NamesWithAccentsCjkAndBlanks)
{
    const Files in = {{"café crème.txt", mixed_input()}};
    expect_same({in, {"café crème.txt", "中文 部分", "/S40/X"}, ""}, 5);
    expect_same({in, {}, "café crème.txt\r\xC3\xA9t\xC3\xA9 \xE9\x83\xA8\rs40\rnn"}, 5);
    // The series taken from the input's name.
    expect_same({in, {"café crème.txt"}, "\rs40\rnn"}, 5);
}

// Windows has no SIGPIPE: a closed pipe on standard output fails the
// writes, the pieces are still made, and the run ends with status 1 and
// the system's reason.
TEST(WindowsRuns, ClosedStandardOutputFailsTheRunButKeepsThePieces)
{
    TempDir dir;
    const std::string input = mixed_input();
    dir.write("in", input);
    // The program writes its buffered text at the end, long after `true` has gone.
    const std::string pipe_to_true = "set -o pipefail; \"$0\" \"$@\" | true";
    RunResult run = run_program_in(dir.path(), "bash", {"-c", pipe_to_true, SPLYNT_WINE_LOADER,
                                                        WINDOWS_SPLYNT, "in", "part", "/S100/X"});
    const std::string prefix = "splynt: standard output: ";
    EXPECT_EQ(run.err.substr(0, prefix.size()), prefix);
    EXPECT_GT(run.err.size(), prefix.size() + 2);
    EXPECT_EQ(run.err.substr(run.err.size() - 2), "\r\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(dir.files(), (Files{{"in", input}, {"part.001", input.substr(0, 100000)},
                                  {"part.002", input.substr(100000)}}));
}

// What differs from Linux: "/" always starts options, "\" separates
// directories as "/" does, and only a drive letter or a UNC path is a disk.
TEST(WindowsNames, SlashAlwaysStartsOptions)
{
    TempDir dir;
    dir.write("in", mixed_input());
    // On Linux /tmp/part would name a file in /tmp.
    RunResult run = run_wine(dir.path(), WINDOWS_SPLYNT, {"in", "/tmp/part", "/S20/X"});
    std::string unknown = with_crlf(UNKNOWN_OPTION);
    // No word of an existing first directory: here no name starts with "/".
    // R is a letter, and takes no number here.
    std::string unused = reason("/tmp/part", "unknown options t, m, a: nothing of this argument is used");
    EXPECT_EQ(run.err, unknown + unknown + unknown + with_crlf("Error in number of recovery pieces\a\n") + unknown +
                           with_crlf(unused + NO_NAMES + USAGE));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(dir.files().size(), 1u);
}

TEST(WindowsNames, BackslashAndSlashBothSeparateDirectories)
{
    const std::string input = mixed_input();
    TempDir dir;
    dir.write("in", input);
    const char *const series[] = {"sub\\back", "sub/slash", "dir.v2\\part", "sub\\..\\dir.v2/x"};
    for (const char *name : {"sub", "dir.v2"})
        mkdir(dir.file(name).c_str(), 0755);
    for (const std::string name : series) {
        RunResult run = run_wine(dir.path(), WINDOWS_SPLYNT, {"in", name, "/S100/X"});
        EXPECT_EQ(run.out, with_crlf(BANNER + writing(name + ".001") + writing(name + ".002"))) << name;
        EXPECT_EQ(run.status, 0) << name;
    }
    const std::string first = input.substr(0, 100000), second = input.substr(100000);
    EXPECT_EQ(files_in(dir.file("sub")), (Files{{"back.001", first}, {"back.002", second},
                                                {"slash.001", first}, {"slash.002", second}}));
    EXPECT_EQ(files_in(dir.file("dir.v2")).size(), 4u);
    // A full Windows path, and the series named after an input in a
    // directory with a point in its name.
    std::string full = windows_path(dir.file("sub")) + "\\whole";
    RunResult run = run_wine(dir.path(), WINDOWS_SPLYNT, {"in", full, "/S999/X"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.read("sub/whole.001"), input);
    dir.write("dir.v2/data.bin", "0123456789");
    run = run_wine(dir.path(), WINDOWS_SPLYNT, {"dir.v2\\data.bin"}, "\rs.004\rnn");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.read("dir.v2/data.003"), "89");
}

// Beyond MAX_PATH (260) for the input and for every piece.
TEST(WindowsNames, PathsLongerThanMaxPath)
{
    const std::string input = mixed_input();
    TempDir dir;
    std::string linux_name = dir.path(), windows_name;
    for (char letter : {'a', 'b', 'c'}) {
        std::string component(100, letter);
        linux_name += "/" + component;
        windows_name += (windows_name.empty() ? "" : "\\") + component;
        ASSERT_EQ(mkdir(linux_name.c_str(), 0755), 0);
    }
    write_file(linux_name + "/in", input);
    RunResult run = run_wine(dir.path(), WINDOWS_SPLYNT,
                             {windows_name + "\\in", windows_name + "\\part", "/S60/X"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(files_in(linux_name), (Files{{"in", input},
                                           {"part.001", input.substr(0, 60000)},
                                           {"part.002", input.substr(60000, 60000)},
                                           {"part.003", input.substr(120000)}}));
}

// The floppy questions come only for a name that designates a disk.
TEST(WindowsNames, DriveLetterOrUncPathAsksTheFloppyQuestions)
{
    TempDir dir;
    dir.write("in", "0123456789");
    mkdir(dir.file("sub").c_str(), 0755);
    WineDrive drive('U', dir.path());
    ASSERT_TRUE(drive.mapped()) << drive.problem();
    const std::pair<std::string, bool> cases[] = {
        {"U:tee", true},
        {"\\\\?\\U:\\unc", true},
        {"sub\\back", false},
        {"sub/slash", false},
        {"plain", false},
    };
    for (const auto &[series, asks] : cases) {
        std::string answers = series + "\r" + (asks ? "n" : "") + "s.004\rnn";
        RunResult run = run_wine(dir.path(), WINDOWS_SPLYNT, {"in"}, answers);
        EXPECT_EQ(run.out.find(FLOPPY_QUESTION) != std::string::npos, asks) << series;
        EXPECT_EQ(run.status, 0) << series << ": " << run.err;
    }
    for (const char *piece : {"tee.003", "unc.003", "sub/back.003", "sub/slash.003", "plain.003"})
        EXPECT_EQ(dir.read(piece), "89") << piece;
}

// A series that names a directory or a drive alone goes there under the
// input's name; a double quote pair around an answer is dropped, while a
// single quote is part of a Windows name.
TEST(WindowsNames, DirectoryOrDriveAloneAsTheSeriesTakesTheInputsName)
{
    TempDir dir;
    dir.write("in.txt", "0123456789");
    mkdir(dir.file("sub").c_str(), 0755);
    WineDrive drive('U', dir.path());
    ASSERT_TRUE(drive.mapped()) << drive.problem();
    struct SeriesCase {
        std::vector<std::string> arguments;
        std::string answers;
        std::string shown;  // the first piece as announced
        std::string piece;  // the last piece, in the directory
    };
    const SeriesCase cases[] = {
        {{"in.txt", "U:", "/S.004/X"}, "", "U:in.001", "in.003"},
        {{"in.txt", "U:\\", "/S.004/X"}, "", "U:\\in.001", "in.003"},
        {{"in.txt", "sub\\", "/S.004/X"}, "", "sub\\in.001", "sub/in.003"},
        {{"in.txt", "sub/..", "/S.004/X"}, "", "sub/..\\in.001", "in.003"},
        {{"in.txt", "/S.004"}, "\"sub\\q\"\r", "sub\\q.001", "sub/q.003"},
        {{"in.txt", "/S.004"}, "'x'\r", "'x'.001", "'x'.003"},
    };
    for (const SeriesCase &c : cases) {
        std::string label = c.arguments[1] + " " + c.answers;
        RunResult run = run_wine(dir.path(), WINDOWS_SPLYNT, c.arguments, c.answers);
        EXPECT_NE(run.out.find(with_crlf(writing(c.shown))), std::string::npos) << label << run.out;
        EXPECT_EQ(run.status, 0) << label << ": " << run.err;
        EXPECT_EQ(dir.read(c.piece), "89") << label;
        for (const char *made : {"in.001", "in.002", "in.003", "sub/in.001", "sub/in.002", "sub/in.003"})
            unlink(dir.file(made).c_str());
    }
}

} // namespace

// Standard input as the input, and the version, which needs no input at all.
TEST(WindowsRuns, StandardInputAndVersion)
{
    const std::string input = mixed_input();
    const std::pair<Case, std::size_t> cases[] = {
        {{{}, {"-", "part", "/S20/X"}, input}, 9},
        {{{}, {"-", "part", "/S20/L/X"}, input}, 9},
        {{{}, {"-", "one", "/S999/E/X"}, input}, 1},
        {{{}, {"-", "part", "/N3/X"}, input}, 0},
        {{{}, {"--version"}, ""}, 0},
    };
    for (const auto &[c, pieces] : cases)
        expect_same(c, pieces);
}

namespace {

// /R: splynt.exe writes the recovery files byte for byte as Linux does (the
// MD5 from CNG, the CRC-32 from ntdll), and par2 on the Linux side rebuilds
// lost and damaged pieces from them, up to their count.
TEST(WindowsRuns, RecoveryFilesAreTheLinuxOnesAndRepair)
{
    if (run_program_in("/", "par2", {"--version"}).status != 0)
        GTEST_SKIP() << "par2 is not installed (Debian's par2)";
    const Files in = {{"in", mixed_input()}};
    struct RecoveryCase {
        std::string options;
        std::vector<std::string> lost, damaged;
        bool repairs;
    };
    const RecoveryCase cases[] = {
        {"/S20/R1/X", {"part.002"}, {}, true},
        {"/S20/R1/X", {"part.002"}, {"part.004"}, false},
        {"/S20/L/R3/X", {"part.001", "part.009"}, {"part.003"}, true},
    };
    for (const RecoveryCase &c : cases) {
        BothRuns runs = run_both(in, {"in", "part", c.options});
        EXPECT_EQ(runs.windows_run.status, 0) << c.options << ": " << runs.windows_run.err;
        EXPECT_TRUE(runs.windows_files == runs.linux_files) << c.options;
        EXPECT_EQ(runs.windows_files.count("part.par2"), 1u) << c.options;
        TempDir dir;
        for (const auto &[name, bytes] : runs.windows_files)
            dir.write(name, bytes);
        for (const std::string &name : c.lost)
            unlink(dir.file(name).c_str());
        for (const std::string &name : c.damaged) {
            std::string bytes = runs.windows_files.at(name);
            bytes[bytes.size() / 2] ^= 0x20;
            dir.write(name, bytes);
        }
        RunResult repair = run_program_in(dir.path(), "par2", {"repair", "-q", "-q", "part.par2"});
        EXPECT_EQ(repair.status == 0, c.repairs) << c.options;
        if (c.repairs) {
            for (const auto &[name, bytes] : runs.windows_files) {
                if (name.starts_with("part.0")) {
                    EXPECT_TRUE(dir.read(name) == bytes) << c.options << ": " << name;
                }
            }
        }
    }
}

} // namespace
