// Disks under wine: E: is a small tmpfs (as root), which is changed at the
// disk pause as a user changes a stick; and the FAT bound, which wine's
// drives (all NTFS) cannot show, through the disk code with a faked answer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "run_wine.h"

namespace {

using Files = std::map<std::string, std::string>;

constexpr int64_t FAT_LARGEST_FILE = 0xFFFFFFFFLL;

TEST(WindowsDrives, FitToDiskFillsEachDiskChangedAtThePause)
{
    SmallDrive drive(256 * 1024);
    if (!drive.mounted())
        GTEST_SKIP() << drive.skip_reason();
    const auto space = static_cast<std::size_t>(drive.free_space());
    ASSERT_GT(space, 100000u);
    const std::string input = random_bytes(space + space / 2);
    TempDir dir;
    dir.write("in", input);
    std::vector<Files> disks;
    auto change_disk = [&] {
        disks.push_back(files_in(drive.path()));
        ASSERT_TRUE(drive.change(256 * 1024));
    };
    SteppedRun run = run_wine_steps(dir.path(), WINDOWS_SPLYNT, {"in", "E:PART", "/F/X"},
                                    {{insert_disk("E:PART.001"), " "},
                                     {insert_disk("E:PART.002"), " ", change_disk}});
    disks.push_back(files_in(drive.path()));
    EXPECT_EQ(run.problem, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, with_crlf(BANNER + insert_disk("E:PART.001") + writing("E:PART.001") +
                                 insert_disk("E:PART.002") + writing("E:PART.002")));
    ASSERT_EQ(disks.size(), 2u);
    EXPECT_TRUE(disks[0] == (Files{{"PART.001", input.substr(0, space)}}));
    EXPECT_TRUE(disks[1] == (Files{{"PART.002", input.substr(space)}}));
}

// A write that fills the disk is taken in part and reported as done; only
// the next one fails. The piece must hold what fitted, and the run fail.
TEST(WindowsDrives, FullDiskIsErrorNine)
{
    SmallDrive drive(128 * 1024);
    if (!drive.mounted())
        GTEST_SKIP() << drive.skip_reason();
    const auto space = static_cast<std::size_t>(drive.free_space());
    const std::string input = random_bytes(space + 100000);
    TempDir dir;
    dir.write("in", input);
    RunResult run = run_wine(dir.path(), WINDOWS_SPLYNT, {"in", "E:PART", "/S999/X"});
    EXPECT_EQ(run.out, with_crlf(BANNER + writing("E:PART.001")));
    // The system's words for a full disk follow the message.
    const std::string message = with_crlf(WRITE_ERROR) + "splynt: E:PART.001: ";
    EXPECT_EQ(run.err.substr(0, message.size()), message);
    EXPECT_EQ(run.err.substr(run.err.size() - 2), "\r\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(files_in(drive.path()), (Files{{"PART.001", input.substr(0, space)}}));
}

// A name without a drive letter has no disk to change: error 9, as on DOS,
// also for a name in a directory (which does designate a disk on Linux).
TEST(WindowsDrives, DiskPauseNeedsADriveLetter)
{
    TempDir dir;
    dir.write("in", "0123456789");
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    for (const std::string series : {"part", ".\\part", "sub\\part", "sub/part"}) {
        RunResult run = run_wine(dir.path(), WINDOWS_SPLYNT, {"in", series, "/F/X"}, " ");
        EXPECT_EQ(run.out, with_crlf(BANNER)) << series;
        EXPECT_EQ(run.err, with_crlf(WRITE_ERROR + reason(series + ".001", "the disk pause needs a drive "
                                                                           "letter, as in E:PART")))
            << series;
        EXPECT_EQ(run.status, 1) << series;
    }
    EXPECT_EQ(dir.files().size(), 1u);
    EXPECT_EQ(files_in(dir.file("sub")), Files{});
}

// A stick not yet in when the key is pressed: its letter is gone (wine's
// link for it removed) at the pause, and back only after the reason line and
// the prompt again. The run then goes on onto the drive, where the pieces
// belong, and nothing is lost or put elsewhere.
TEST(WindowsDrives, DriveNotReadyAtThePauseAsksAgain)
{
    TempDir dir, stick;
    dir.write("in", "0123456789");
    WineDrive drive('R', stick.path());
    ASSERT_TRUE(drive.mapped()) << drive.problem();
    auto pull_out = [&] { drive.take_out(); };
    auto put_in = [&] {
        drive.put_in(stick.path());
        ASSERT_TRUE(drive.mapped()) << drive.problem();
    };
    const std::string not_ready = "splynt: R:\\: ";
    SteppedRun run = run_wine_steps(dir.path(), WINDOWS_SPLYNT, {"in", "R:PART", "/F/S.004/X"},
                                    {{insert_disk("R:PART.001"), " "},
                                     {insert_disk("R:PART.002"), " ", pull_out},
                                     {insert_disk("R:PART.002"), " ", put_in},
                                     {insert_disk("R:PART.003"), " "}});
    EXPECT_EQ(run.problem, "");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, with_crlf(BANNER + insert_disk("R:PART.001") + writing("R:PART.001") +
                                 insert_disk("R:PART.002") + insert_disk("R:PART.002") +
                                 writing("R:PART.002") + insert_disk("R:PART.003") + writing("R:PART.003")));
    EXPECT_EQ(run.err.substr(0, not_ready.size()), not_ready) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(files_in(stick.path()),
              (Files{{"PART.001", "0123"}, {"PART.002", "4567"}, {"PART.003", "89"}}));
    EXPECT_EQ(dir.files().size(), 1u);
}

struct ProbeAnswer {
    int64_t free = -1, largest = -1, system = -1;
};

ProbeAnswer free_space_probe(const std::string &file_system, const std::string &directory)
{
    TempDir dir;
    RunResult run = run_wine(dir.path(), FREE_SPACE_PROBE, {file_system, directory});
    ProbeAnswer answer;
    long long free = -1, largest = -1, system = -1;
    std::sscanf(run.out.c_str(), "free %lld\r\nlargest %lld\r\nsystem %lld", &free, &largest, &system);
    answer.free = free;
    answer.largest = largest;
    answer.system = system;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    return answer;
}

// FAT and FAT32 hold no file of 4 GiB: fit-to-disk on such a stick must
// stop a piece short of it, whatever the free space. Here on a tmpfs drive
// larger than that (as root), or else on the build's own disk.
TEST(WindowsDrives, FreeSpaceIsBoundedOnFatVolumes)
{
    SmallDrive drive(int64_t{6} << 30);
    TempDir own;
    std::string directory = drive.mounted() ? std::string("E:") : windows_path(own.path());
    const std::pair<const char *, int64_t> cases[] = {
        {"FAT", FAT_LARGEST_FILE}, {"FAT32", FAT_LARGEST_FILE}, {"exFAT", INT64_MAX},
        {"NTFS", INT64_MAX},       {"-", INT64_MAX},
    };
    int64_t system = 0;
    for (const auto &[file_system, largest] : cases) {
        ProbeAnswer answer = free_space_probe(file_system, directory);
        EXPECT_EQ(answer.largest, largest) << file_system;
        EXPECT_EQ(answer.free, std::min(answer.system, largest)) << file_system;
        EXPECT_GT(answer.system, 0) << file_system;
        system = answer.system;
    }
    if (system <= FAT_LARGEST_FILE)
        std::printf("%s has %lld bytes free, too few to show the bound at work (as root a "
                    "larger drive shows it)\n", directory.c_str(), static_cast<long long>(system));
}

} // namespace
