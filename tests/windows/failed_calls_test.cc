// Each Windows call whose result splynt.exe checks, made to fail: the
// message, its reason line, the status, and every file left, as the Linux
// build's failure tests check them. splynt_failing.exe is splynt.exe with
// its disk files calling the system through native/failing_calls.h, which
// fails the calls that SPLYNT_FAILING_CALLS names.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "files_left.h"
#include "run_wine.h"

namespace {

using Files = std::map<std::string, std::string>;

constexpr unsigned IO_DEVICE_ERROR = 1117; // ERROR_IO_DEVICE
constexpr unsigned DISK_FULL = 112;        // ERROR_DISK_FULL
// wine's text for ERROR_IO_DEVICE.
const std::string IO_TEXT = "I/O device error";

struct FailedCall {
    std::string call; // the Windows function, as disk-win32.cc calls it
    std::string file; // the last component of the name it acts on, or a drive
    int occurrence = 1;
    unsigned error = IO_DEVICE_ERROR;
};

// Runs splynt_failing.exe like run_wine, or answered step by step like
// run_wine_steps, with `failures` in place.
SteppedRun run_failing(const std::string &dir, const std::vector<std::string> &arguments,
                       const std::vector<FailedCall> &failures, const std::string &input = "",
                       const std::vector<WineStep> &steps = {})
{
    std::string plan;
    for (const FailedCall &failure : failures)
        plan += failure.call + " " + failure.file + " " + std::to_string(failure.occurrence) + " " +
                std::to_string(failure.error) + ";";
    setenv("SPLYNT_FAILING_CALLS", plan.c_str(), 1);
    SteppedRun result;
    if (steps.empty())
        static_cast<RunResult &>(result) = run_wine(dir, FAILING_SPLYNT, arguments, input);
    else
        result = run_wine_steps(dir, FAILING_SPLYNT, arguments, steps);
    unsetenv("SPLYNT_FAILING_CALLS");
    return result;
}

// Sends SIGINT to the process group of the program that runs in `dir`, as
// a terminal's Ctrl-C does.
void interrupt_program_in(const std::string &dir)
{
    const std::string place = std::filesystem::canonical(dir).string();
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        std::string pid = entry.path().filename().string();
        std::error_code failed;
        if (pid.find_first_not_of("0123456789") == std::string::npos &&
            std::filesystem::read_symlink(entry.path() / "cwd", failed).string() == place) {
            // Never the tests' own group.
            pid_t group = getpgid(std::stoi(pid));
            if (group > 0 && group != getpgrp())
                kill(-group, SIGINT);
            return;
        }
    }
}

struct FailureCase {
    const char *name;
    std::vector<std::string> arguments;
    std::vector<FailedCall> failures;
    std::string out; // with LF line ends: the Windows program's get CR
    std::string err;
    Files files;     // every file left in the directory
    std::string keys = "";
    Files stick = {}; // every file left on the stick of a disk pause
};

void expect_run(const TempDir &dir, const FailureCase &c, const std::string &stick = "")
{
    SCOPED_TRACE(c.name);
    SteppedRun result = run_failing(dir.path(), c.arguments, c.failures, c.keys);
    EXPECT_EQ(result.err, with_crlf(c.err));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, with_crlf(c.out));
    expect_files_left(dir.files(), c.files);
    if (!stick.empty())
        expect_files_left(files_in(stick), c.stick);
}

std::string reading(const std::string &name)
{
    return "Reading " + name + "\n";
}

} // namespace

TEST(WindowsFailedCalls, EveryCheckedCallOfASplitEndsTheRunAndKeepsWhatWasWritten)
{
    const std::string input = plain_bytes(100000, 45);
    const std::vector<std::string> split = {"in", "p", "/S30/X"};
    const std::string read_error = READ_ERROR + reason("in", IO_TEXT);
    const std::string not_found = NOT_FOUND + reason("in", IO_TEXT) + NO_NAMES + USAGE;
    const FailureCase cases[] = {
        {"the open of the input", split, {{"CreateFileW", "in"}}, BANNER, not_found, {{"in", input}}},
        {"the kind of the input", split, {{"GetFileType", "in"}}, BANNER, not_found, {{"in", input}}},
        {"what the input is", split, {{"GetFileInformationByHandle", "in"}}, BANNER, not_found,
         {{"in", input}}},
        {"the input's length", split, {{"GetFileSizeEx", "in"}}, BANNER, read_error, {{"in", input}}},
        {"the input's length at the end", split, {{"GetFileSizeEx", "in", 3}},
         BANNER + writing_lines("p", 4), read_error, input_and_pieces(input, 4)},
        {"the first read of the input", split, {{"ReadFile", "in"}}, BANNER, read_error, {{"in", input}}},
        // The empty piece goes with the failed run where it can; where it
        // cannot it stays, and nothing more is said.
        {"the delete of the empty piece", split, {{"ReadFile", "in"}, {"DeleteFileW", "p.001"}}, BANNER,
         read_error, {{"in", input}, {"p.001", ""}}},
        // The first read looks at the input's start, before any piece.
        {"a later read of the input", split, {{"ReadFile", "in", 3}}, BANNER + writing_lines("p", 2),
         read_error, input_and_pieces(input, 1)},
        {"the create of a piece", split, {{"CreateFileW", "p.002"}}, BANNER + writing("p.001"),
         WRITE_ERROR + reason("p.002", IO_TEXT), input_and_pieces(input, 1)},
        {"a write to a piece", split, {{"WriteFile", "p.002"}}, BANNER + writing_lines("p", 2),
         WRITE_ERROR + reason("p.002", IO_TEXT), input_and_pieces(input, 1)},
        {"the close of a piece", split, {{"CloseHandle", "p.001"}}, BANNER + writing("p.001"),
         WRITE_ERROR + reason("p.001", IO_TEXT), input_and_pieces(input, 1)},
    };
    for (const FailureCase &c : cases) {
        TempDir dir;
        dir.write("in", input);
        expect_run(dir, c);
    }
}

// Yes to the overwrite question deletes the file; when the delete fails the
// run ends and the file is as it was.
TEST(WindowsFailedCalls, AFailedDeleteAtTheOverwriteQuestionKeepsTheFile)
{
    TempDir dir;
    dir.write("in", "0123456789");
    dir.write("p.001", "kept");
    SteppedRun result = run_failing(dir.path(), {"in", "p", "/S30"}, {{"DeleteFileW", "p.001"}}, "y\r\n");
    EXPECT_EQ(result.err, with_crlf(already_exists("p.001") + WRITE_ERROR + reason("p.001", IO_TEXT)));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, with_crlf(BANNER + OVERWRITE_QUESTION + "Y\n"));
    EXPECT_EQ(dir.files(), (Files{{"in", "0123456789"}, {"p.001", "kept"}}));
}

// Under the disk pause, on a stick under R:: the sync before the stick may
// be taken out, the free space that fit-to-disk fills, a full stick's piece
// measured and cut back to its last line end, and the checksum list kept
// true on each stick. What was whole on the stick stays.
TEST(WindowsFailedCalls, EveryCheckedCallUnderTheDiskPauseEndsTheRun)
{
    const std::string input = plain_bytes(100000, 46);
    const std::string lines = text_lines(100000, 47);
    const std::vector<std::string> paused = {"in", "R:p", "/F/S30/X"};
    const std::vector<std::string> listed = {"in", "R:p", "/F/S30/V/X"};
    const std::vector<std::string> fitted = {"in", "R:p", "/F/L/X"};
    const std::string write_error = WRITE_ERROR + reason("R:p.001", IO_TEXT);
    const std::string list_error = WRITE_ERROR + reason("R:p.sha256", IO_TEXT);
    const std::string first_disk = BANNER + insert_disk("R:p.001");
    const Files first_piece = {{"p.001", input.substr(0, 30000)}};
    // The list of the first stick, as the Linux build writes it.
    TempDir model;
    model.write("in", input);
    ASSERT_EQ(run_splynt(model, {"in", "p", "/S30/V/X"}).status, 0);
    const std::string list = model.read("p.sha256");
    Files first_listed = first_piece;
    first_listed["p.sha256"] = list.substr(0, list.find('\n') + 1) + "# so far: 1 pieces, 30000 bytes\n";
    // The second write of the buffer finds the stick full; the piece is then
    // measured and cut back, and where that fails it stays as written.
    const FailedCall disk_full = {"WriteFile", "p.001", 2, DISK_FULL};
    const Files written = {{"p.001", lines.substr(0, 31744)}};
    const FailureCase cases[] = {
        {"the sync before the disk pause", paused, {{"FlushFileBuffers", "p.001"}},
         first_disk + writing("R:p.001"), write_error, {{"in", input}}, " ", first_piece},
        // Asked at the pause whether the stick is in, then of the folder
        // (which may fail: the piece's own measure tells), then of the piece.
        {"the free space of the stick", {"in", "R:p", "/F/X"}, {{"GetDiskFreeSpaceExW", "R:", 3}}, first_disk,
         write_error, {{"in", input}}, " ", {}},
        {"the length of a piece at a full stick", fitted, {disk_full, {"GetFileSizeEx", "p.001"}},
         first_disk + writing("R:p.001"), write_error, {{"in", lines}}, " ", written},
        {"the cut back at a full stick", fitted, {disk_full, {"SetFilePointerEx", "p.001"}},
         first_disk + writing("R:p.001"), write_error, {{"in", lines}}, " ", written},
        {"the end set at a full stick", fitted, {disk_full, {"SetEndOfFile", "p.001"}},
         first_disk + writing("R:p.001"), write_error, {{"in", lines}}, " ", written},
        {"the sync of the list", listed, {{"FlushFileBuffers", "p.sha256"}}, first_disk + writing("R:p.001"),
         list_error, {{"in", input}}, " ", first_listed},
        {"the list emptied at the next stick", listed, {{"SetEndOfFile", "p.sha256"}},
         first_disk + writing("R:p.001") + insert_disk("R:p.002"), list_error, {{"in", input}}, "  ",
         first_listed},
    };
    for (const FailureCase &c : cases) {
        TempDir dir, stick;
        WineDrive drive('R', stick.path());
        ASSERT_TRUE(drive.mapped()) << drive.problem();
        dir.write("in", c.files.at("in"));
        expect_run(dir, c, stick.path());
    }
}

// The checksum list is kept true as the split goes: a list that names no
// piece goes with the failed run, one that names them all stays.
TEST(WindowsFailedCalls, EveryCheckedCallOfTheChecksumListEndsTheRun)
{
    const std::string input = plain_bytes(100000, 48);
    const std::vector<std::string> split = {"in", "p", "/S30/V/X"};
    // The list as the Linux build writes it, which is the Windows one's.
    TempDir model;
    model.write("in", input);
    ASSERT_EQ(run_splynt(model, split).status, 0);
    Files whole = input_and_pieces(input, 4);
    whole["p.sha256"] = model.read("p.sha256");
    const std::string write_error = WRITE_ERROR + reason("p.sha256", IO_TEXT);
    const FailureCase cases[] = {
        // The name is looked at first.
        {"the create of the list", split, {{"CreateFileW", "p.sha256", 2}}, BANNER, write_error, {{"in", input}}},
        {"the list's first line", split, {{"WriteFile", "p.sha256"}}, BANNER, write_error, {{"in", input}}},
        {"the line of a piece", split, {{"WriteFile", "p.sha256", 2}}, BANNER + writing_lines("p", 1),
         write_error, input_and_pieces(input, 1)},
        // The first close is of the list read back to tell it is this run's.
        {"the close of the list", split, {{"CloseHandle", "p.sha256", 2}}, BANNER + writing_lines("p", 4),
         write_error, whole},
    };
    for (const FailureCase &c : cases) {
        TempDir dir;
        dir.write("in", input);
        expect_run(dir, c);
    }
}

// What the pause looks at on a stick: the stick itself, the folder on the
// first, and the folder made on a later one. A look that fails is the
// reason the prompt comes again; a folder that cannot be made ends the run.
TEST(WindowsFailedCalls, ALookAtTheStickThatFailsAsksAgainAndAFolderNotMadeEndsTheRun)
{
    TempDir dir, first_stick, second_stick;
    dir.write("in", "0123456789");
    ASSERT_EQ(mkdir(first_stick.file("d").c_str(), 0755), 0);
    WineDrive drive('R', first_stick.path());
    ASSERT_TRUE(drive.mapped()) << drive.problem();
    const std::vector<std::string> split = {"in", "R:d\\p", "/F/S.004/X"};
    const std::string first_disk = BANNER + insert_disk("R:d\\p.001");
    const std::string whole = first_disk + insert_disk("R:d\\p.001") + writing("R:d\\p.001") +
                              insert_disk("R:d\\p.002") + writing("R:d\\p.002") + insert_disk("R:d\\p.003") +
                              writing("R:d\\p.003");
    const Files pieces = {{"p.001", "0123"}, {"p.002", "4567"}, {"p.003", "89"}};
    struct LookCase {
        const char *name;
        FailedCall failure;
        std::string err;
    };
    const LookCase looks[] = {
        {"whether the stick is in", {"GetDiskFreeSpaceExW", "R:"}, reason("R:\\", IO_TEXT)},
        {"whether the folder is there", {"GetFileAttributesW", "d"}, reason("R:d", IO_TEXT)},
    };
    for (const LookCase &c : looks) {
        SCOPED_TRACE(c.name);
        SteppedRun run = run_failing(dir.path(), split, {c.failure}, "    ");
        EXPECT_EQ(run.err, with_crlf(c.err));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, with_crlf(whole));
        expect_files_left(files_in(first_stick.file("d")), pieces);
        remove_tree(first_stick.file("d"));
        ASSERT_EQ(mkdir(first_stick.file("d").c_str(), 0755), 0);
    }
    // The second stick lacks the first one's folder, which is made there.
    auto change_stick = [&] { drive.put_in(second_stick.path()); };
    SteppedRun run = run_failing(dir.path(), split, {{"CreateDirectoryW", "d"}}, "",
                                 {{insert_disk("R:d\\p.001"), " "}, {insert_disk("R:d\\p.002"), " ", change_stick}});
    EXPECT_EQ(run.problem, "");
    EXPECT_EQ(run.err, with_crlf(WRITE_ERROR + reason("R:d", IO_TEXT)));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, with_crlf(first_disk + writing("R:d\\p.001") + insert_disk("R:d\\p.002")));
    expect_files_left(files_in(first_stick.file("d")), {{"p.001", "0123"}});
    expect_files_left(files_in(second_stick.path()), {});
}

// The recovery files: the pieces read again, and each file made, written
// and closed. What was whole before the failure stays.
TEST(WindowsFailedCalls, EveryCheckedCallOfTheRecoveryFilesEndsTheRun)
{
    // One slice a piece: /R1's slice is then summed up on the way, and each
    // file holds one packet of slices.
    setenv("SPLYNT_RECOVERY_SLICES", "1", 1);
    const std::string input = plain_bytes(100000, 50);
    // With /E the pieces are read again (no cut is foretold); /R1 sums its
    // slice on the way.
    const std::vector<std::string> again = {"in", "p", "/S30/E/R2/X"};
    const std::vector<std::string> on_the_way = {"in", "p", "/S30/R1/X"};
    // The recovery files as the Linux build makes them, which are the
    // Windows one's.
    TempDir whole;
    whole.write("in", input);
    ASSERT_EQ(run_splynt(whole, again).status, 0);
    const std::string pieces_written = BANNER + writing_lines("p", 4);
    Files with_index = input_and_pieces(input, 4);
    with_index["p.par2"] = whole.read("p.par2");
    Files with_first = with_index;
    with_first["p.vol0+1.par2"] = whole.read("p.vol0+1.par2");
    const FailureCase cases[] = {
        {"the open of a piece again", again, {{"CreateFileW", "p.001", 2}}, pieces_written,
         READ_ERROR + reason("p.001", IO_TEXT), input_and_pieces(input, 4)},
        {"the length of a piece again", again, {{"GetFileSizeEx", "p.002"}}, pieces_written,
         READ_ERROR + reason("p.002", IO_TEXT), input_and_pieces(input, 4)},
        {"a read of a piece again", again, {{"ReadFile", "p.003"}}, pieces_written,
         READ_ERROR + reason("p.003", IO_TEXT), input_and_pieces(input, 4)},
        // Its name is claimed with the first piece.
        {"the create of the index", again, {{"CreateFileW", "p.par2", 2}}, pieces_written,
         WRITE_ERROR + reason("p.par2", IO_TEXT), input_and_pieces(input, 4)},
        {"the close of the index", again, {{"CloseHandle", "p.par2"}}, pieces_written + writing("p.par2"),
         WRITE_ERROR + reason("p.par2", IO_TEXT), with_index},
        {"a write to a recovery file", again, {{"WriteFile", "p.vol1+1.par2"}},
         pieces_written + writing("p.par2") + writing("p.vol0+1.par2") + writing("p.vol1+1.par2"),
         WRITE_ERROR + reason("p.vol1+1.par2", IO_TEXT), with_first},
        {"a write to the recovery file summed on the way", on_the_way, {{"WriteFile", "p.vol0+1.par2"}},
         pieces_written + writing("p.par2") + writing("p.vol0+1.par2"),
         WRITE_ERROR + reason("p.vol0+1.par2", IO_TEXT), with_index},
    };
    for (const FailureCase &c : cases) {
        TempDir dir;
        dir.write("in", input);
        expect_run(dir, c);
    }
}

// Ctrl-C while a write of the second recovery file is held (error 0 holds
// the call): SIGINT to the program's process group, as a terminal sends it,
// which wine makes the console's Ctrl-C event. The control handler removes
// the recovery files not yet whole, however many are open, and the ones
// finished before stay byte for byte beside the pieces.
TEST(WindowsFailedCalls, CtrlCWhileTheRecoveryFilesAreWrittenLeavesOnlyTheWholeOnes)
{
    // One slice a piece: one packet of slices a file.
    setenv("SPLYNT_RECOVERY_SLICES", "1", 1);
    const std::string input = plain_bytes(100000, 51);
    const std::vector<std::string> again = {"in", "p", "/S30/E/R2/X"};
    struct HeldCase {
        const char *name;
        const char *memory; // SPLYNT_RECOVERY_MEMORY; 40 KiB gives two stretches a slice
        int write;          // the write of p.vol1+1.par2 held
        std::vector<std::string> kept;
    };
    const HeldCase cases[] = {
        {"every file open, its header still zero", "40K", 3, {}},
        {"a slice whole in memory", "256M", 2, {"p.par2", "p.vol0+1.par2"}},
    };
    for (const HeldCase &c : cases) {
        SCOPED_TRACE(c.name);
        setenv("SPLYNT_RECOVERY_MEMORY", c.memory, 1);
        TempDir whole, dir;
        whole.write("in", input);
        ASSERT_EQ(run_splynt(whole, again).status, 0);
        dir.write("in", input);
        SteppedRun run = run_failing(dir.path(), again, {{"WriteFile", "p.vol1+1.par2", c.write, 0}}, "",
                                     {{"held\r\n", "", [&] { interrupt_program_in(dir.path()); }}});
        unsetenv("SPLYNT_RECOVERY_MEMORY");
        EXPECT_EQ(run.problem, "") << run.out;
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_EQ(run.err, "");
        Files files = input_and_pieces(input, 4);
        for (const std::string &name : c.kept)
            files[name] = whole.read(name);
        expect_files_left(dir.files(), files);
    }
}

TEST(WindowsFailedCalls, EveryCheckedCallOfAJoinEndsTheRunAndRemovesTheOutput)
{
    const std::string input = plain_bytes(100000, 49);
    const std::vector<std::string> join = {"/J", "p.001", "out", "/X"};
    const std::string read_error = READ_ERROR + reason("p.002", IO_TEXT);
    const std::string write_error = WRITE_ERROR + reason("out", IO_TEXT);
    const std::string two_read = BANNER + reading("p.001") + reading("p.002");
    const FailureCase cases[] = {
        {"the open of the first piece", join, {{"CreateFileW", "p.001"}}, BANNER,
         NOT_FOUND + reason("p.001", IO_TEXT) + NO_NAMES + USAGE, {}},
        // Each piece is looked for twice (the plan, and the stale pieces)
        // before it is opened; the output once before it is made.
        {"the look at a piece for the plan", join, {{"CreateFileW", "p.002", 1}}, BANNER, read_error, {}},
        {"the open of a piece", join, {{"CreateFileW", "p.002", 3}}, BANNER + reading("p.001"), read_error, {}},
        {"the length of a piece", join, {{"GetFileSizeEx", "p.002"}}, two_read, read_error, {}},
        {"a read of a piece", join, {{"ReadFile", "p.002"}}, two_read, read_error, {}},
        {"the create of the output", join, {{"CreateFileW", "out", 2}}, BANNER, write_error, {}},
        {"a write to the output", join, {{"WriteFile", "out", 2}}, two_read, write_error, {}},
        {"the close of the output", join, {{"CloseHandle", "out"}},
         BANNER + reading("p.001") + reading("p.002") + reading("p.003") + reading("p.004"), write_error, {}},
    };
    for (FailureCase c : cases) {
        TempDir dir;
        dir.write("in", input);
        ASSERT_EQ(run_splynt(dir, {"in", "p", "/S30/X"}).status, 0);
        c.files = dir.files();
        expect_run(dir, c);
    }
}

// Under the disk pause the join's output, off the stick, is synced before
// the join ends; a failed sync or close ends the run without it.
TEST(WindowsFailedCalls, TheJoinsOutputOffTheStickIsSyncedAndClosedOrRemoved)
{
    const std::string input = plain_bytes(100000, 51);
    std::string announced;
    for (std::size_t k = 1; k <= 4; ++k)
        announced += insert_disk(piece_name("R:p", k)) + reading(piece_name("R:p", k));
    for (const char *call : {"FlushFileBuffers", "CloseHandle"}) {
        SCOPED_TRACE(call);
        TempDir dir, stick;
        stick.write("in", input);
        ASSERT_EQ(run_program_in(stick.path(), SPLYNT_BINARY, {"in", "p", "/S30/V/X"}).status, 0);
        std::remove(stick.file("in").c_str());
        const Files series = stick.files();
        WineDrive drive('R', stick.path());
        ASSERT_TRUE(drive.mapped()) << drive.problem();
        SteppedRun result = run_failing(dir.path(), {"/J/F/V/X", "R:p.001", "out"}, {{call, "out"}}, "    ");
        EXPECT_EQ(result.err, with_crlf(WRITE_ERROR + reason("out", IO_TEXT)));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, with_crlf(BANNER + announced));
        expect_files_left(dir.files(), {});
        EXPECT_TRUE(stick.files() == series) << "the pieces were touched";
    }
}
