// Runs a Windows program under wine for the tests, as a Windows user with
// redirected standard handles would run it.
//
//   TempDir dir;
//   RunResult run = run_wine(dir.path(), WINDOWS_EXE, {"in", "part", "/S1/X"}, "y\r\n");
//   EXPECT_EQ(run.out, with_crlf(BANNER + ...));
//
// Linking run_wine.cc into a gtest program starts one wine session for it:
// the wine prefix (build/wine-prefix; SPLYNT_WINEPREFIX overrides it) is
// made once (about 6 s, and 700 MB, on an idle machine), a persistent
// wineserver is started and warmed up before the first test (about 1 s) and
// stopped after the last (under 1 s); each run in between takes about 0.06 s
// instead of 0.8 s. Test programs that run at the same time share the prefix
// and the server, and the last one to end stops it; ctest runs each case as
// a program of its own, so with -j1 every case pays the start and the stop.
// The harness's own check (tools/install-deps --windows first):
//
//   cmake -S . -B build -DSPLYNT_WINE_TESTS=ON && cmake --build build -j && (cd build && ctest -R Wine)
//
// What wine shows the program, and where it differs from Windows:
// - Arguments arrive through the wide command line as UTF-8 text would
//   (accents, CJK, blanks, empty arguments). The run gets LC_ALL=C.UTF-8:
//   under the C locale wine mangles every non-ASCII byte of argv.
// - The working directory is the Linux one as Z:\...\ (or under a deeper
//   drive letter that maps a folder above it).
// - Piped input is a pipe to GetFileType, input from a file a disk file, and
//   no standard handle is a console (GetConsoleMode fails, CONIN$ cannot be
//   opened). Only a run on a (pseudo-)terminal gets a console: keys typed
//   there reach ReadConsoleInputW, Esc with no character (vk 27, char 0),
//   and Ctrl-C reaches the control handler even with processed input off.
// - wine adds no CR: text-mode C output (printf) gets CR LF from the C
//   runtime, WriteFile writes the bytes as they are.
// - The exit status is the low byte of the Windows one, except that a
//   nonzero status with a zero low byte arrives as 1; a crash gives the low
//   byte of the exception code (5 for an access violation).
// - A closed Linux descriptor is not a missing handle: the program sees a
//   disk handle (wine's own open directory took the descriptor) whose
//   writes fail with ERROR_INVALID_HANDLE.
// - A full disk first takes a short WriteFile that reports success, then
//   fails the next with ERROR_DISK_FULL.
// - GetVolumeInformationW on Z:\ (the root of a disk's mount) writes "wine:
//   Read access denied for device ..." to standard error, whatever WINEDEBUG
//   says. The working directory is under the deepest letter that maps a
//   folder above it, so a run in a folder given its own letter (WineDrive)
//   or on E: does not meet it.
// - FormatMessageW's texts are wine's own, shorter than Windows' ("File not
//   found."); names are looked up without regard to case, as on Windows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "run_splynt.h"
#include "small_disk.h"

enum class WineInput { PIPE, FILE };

// Runs the Windows program `exe` (a Linux path) under wine in the directory
// `dir` with `arguments`. `input` reaches its standard input through a pipe,
// or from a file when `kind` is FILE. A run still going after
// `timeout_seconds` is killed and ends with status 128 + SIGKILL.
RunResult run_wine(const std::string &dir, const std::string &exe,
                   const std::vector<std::string> &arguments, const std::string &input = "",
                   WineInput kind = WineInput::PIPE, int timeout_seconds = 60);

// One step of a run answered as it goes: once `wait_for` has appeared in the
// output, after the text of the step before, `action` runs (when it is set:
// a disk change, say) and then `keys` are typed.
struct WineStep {
    std::string wait_for;
    std::string keys;
    std::function<void()> action = nullptr;
};

// What a stepped run gave; `problem` names the step that timed out (splynt
// is then killed), or is empty.
struct SteppedRun : RunResult {
    std::string problem;
};

// Runs `exe` like run_wine, with a pipe on standard input that gets each
// step's keys in turn and is closed after the last step.
SteppedRun run_wine_steps(const std::string &dir, const std::string &exe,
                          const std::vector<std::string> &arguments,
                          const std::vector<WineStep> &steps, int timeout_seconds = 60);

// Runs `exe` on a fresh pseudo-terminal, where wine gives it a console:
// the keys typed reach ReadConsoleInputW. Keys typed before the program
// waits stay in the console's input buffer, so a step need not wait for the
// key wait itself. wine draws the console on the terminal with cursor
// sequences: `out` is the screen's text as drawn (see screen_text), with
// both streams in it, and `err` stays empty.
SteppedRun run_wine_on_terminal(const std::string &dir, const std::string &exe,
                                const std::vector<std::string> &arguments,
                                const std::vector<WineStep> &steps, int timeout_seconds = 60);

// The text wine drew on a terminal: a cursor move to the right (how it
// draws a trailing blank) as blanks, a row cleared after a CR (erase_line)
// taken out, every other escape sequence and every CR dropped.
std::string screen_text(const std::string &drawn);

// `text` with each LF preceded by CR, as the Windows program writes it.
std::string with_crlf(const std::string &text);

// The name a Windows program uses for the Linux path `path`: Z: stands for /.
std::string windows_path(const std::string &path);

// The DLLs that the Windows program `exe` imports, as objdump -p lists them.
std::vector<std::string> imported_dlls(const std::string &exe);

// Holds a drive letter for one test program while other test programs
// sharing the prefix wait for it.
class DriveLock {
public:
    explicit DriveLock(char letter);
    ~DriveLock();
    DriveLock(const DriveLock &) = delete;
    DriveLock &operator=(const DriveLock &) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Makes the drive `letter` (A to Z) show the Linux directory `directory`,
// through a symbolic link in the prefix's dosdevices folder, until the object
// goes; the letter's earlier meaning comes back then. wine sees the new
// letter at once, with its free space, but GetVolumeInformationW fails on it
// (ERROR_INVALID_FUNCTION) until the next wineserver: only SmallDrive's E:
// is known from the session's start.
class WineDrive {
public:
    WineDrive(char letter, const std::string &directory);
    ~WineDrive();
    WineDrive(const WineDrive &) = delete;
    WineDrive &operator=(const WineDrive &) = delete;
    bool mapped() const { return problem_.empty(); }
    const std::string &problem() const { return problem_; }
    // The letter gone, as a stick pulled out, or showing `directory` again,
    // while the test program keeps it: a test that holds a letter for a
    // whole run never meets another program's stick under it.
    void take_out();
    void put_in(const std::string &directory);

private:
    DriveLock lock_;
    std::string link_;
    std::string previous_; // the link's earlier target, or empty
    std::string problem_;
};

// A small tmpfs that the Windows program sees as drive E:, with its free
// space as GetDiskFreeSpaceExW's answer (a SmallDisk on the folder that E:
// stands for). Mounting needs root; skip with skip_reason() otherwise:
//
//   SmallDrive drive(64 * 1024);
//   if (!drive.mounted())
//       GTEST_SKIP() << drive.skip_reason();
//   run_wine(dir.path(), WINDOWS_EXE, {"in", "E:PART", "/F/X"}, ...);
//
// wine reports it as NTFS with serial number 45000000, and keeps that serial
// when change() puts in another disk.
class SmallDrive {
public:
    explicit SmallDrive(int64_t bytes);
    bool mounted() const { return disk_.mounted(); }
    const std::string &skip_reason() const { return disk_.skip_reason(); }
    // Takes the disk out and puts a fresh one of `bytes` in, as at a disk pause.
    bool change(int64_t bytes) { return disk_.change(bytes); }
    int64_t free_space() const { return disk_.free_space(); }
    // The Linux directory that holds what the program writes to E:.
    const std::string &path() const { return path_; }

private:
    DriveLock lock_;
    std::string path_;
    SmallDisk disk_;
};
