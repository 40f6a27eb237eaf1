#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "pipe_run.h"
#include "run_on_terminal.h"
#include "run_splynt.h"
#include "small_disk.h"

// A small real file system, mounted for one test, standing in for a floppy.
class FitToDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.exists("disk")) << "the mount point was not made";
        if (!small_disk.mounted())
            GTEST_SKIP() << small_disk.skip_reason();
    }

    std::set<std::string> names_on_disk() const
    {
        std::set<std::string> names;
        if (DIR *listing = opendir(disk.c_str())) {
            while (dirent *entry = readdir(listing))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, ".."))
                    names.insert(entry->d_name);
            closedir(listing);
        }
        return names;
    }

    std::string read_on_disk(const std::string &name) const { return dir.read("disk/" + name); }

    // The pause before each of pieces 1 to `count` on the disk, and its announcement.
    std::string paused_pieces(std::size_t count) const
    {
        std::string text;
        for (std::size_t k = 1; k <= count; ++k) {
            std::string name = piece_name(disk + "/part", k);
            text += insert_disk(name) + writing(name);
        }
        return text;
    }

    TempDir dir;
    std::string disk = dir.file("disk");
    SmallDisk small_disk{disk, 256 * 1024};
};

TEST_F(FitToDisk, InputThatFitsBecomesOnePieceAfterOnePause)
{
    std::string input = random_bytes(100000);
    dir.write("in", input);
    std::string part = disk + "/part.001";
    RunResult result = run_splynt(dir, {"in", disk + "/part", "/F/X"}, " ");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, BANNER + insert_disk(part) + writing(part));
    EXPECT_EQ(names_on_disk(), std::set<std::string>{"part.001"});
    EXPECT_EQ(read_on_disk("part.001"), input);
}

// Nobody changes the disk here, so once it is full the prompt comes again
// for the next piece, with no empty piece made, until the keys run out; a
// name taken further on changes nothing.
TEST_F(FitToDisk, FirstPieceTakesTheFreeSpaceOfItsDiskAndAFullDiskGetsNoPiece)
{
    for (bool later_name_taken : {false, true}) {
        SCOPED_TRACE(later_name_taken ? "a later name taken" : "no name taken");
        ASSERT_TRUE(small_disk.change(256 * 1024));
        if (later_name_taken)
            dir.write("disk/part.003", "kept");
        int64_t space = small_disk.free_space();
        ASSERT_GT(space, 100000);
        std::string input = random_bytes(static_cast<std::size_t>(space) + 40000);
        dir.write("in", input);
        RunResult result = run_splynt(dir, {"in", disk + "/part", "/F/X"}, "   ");
        std::string again = insert_disk(disk + "/part.002");
        EXPECT_EQ(result.out, BANNER + paused_pieces(1) + again + again + again);
        EXPECT_EQ(result.err, no_room(disk) + no_room(disk) + USAGE);
        EXPECT_EQ(result.status, 1);
        std::set<std::string> names = {"part.001"};
        if (later_name_taken)
            names.insert("part.003");
        EXPECT_EQ(names_on_disk(), names);
        EXPECT_EQ(read_on_disk("part.001"), input.substr(0, static_cast<std::size_t>(space)));
    }
}

// The space an old output held counts once it has been deleted.
TEST_F(FitToDisk, SpaceIsMeasuredAfterTheOldOutputIsDeleted)
{
    int64_t space = small_disk.free_space();
    ASSERT_GT(space, 200000);
    dir.write("disk/part.001", std::string(150000, 'x'));
    std::string input = random_bytes(static_cast<std::size_t>(space) - 10000);
    dir.write("in", input);
    std::string part = disk + "/part.001";
    RunResult result = run_splynt(dir, {"in", disk + "/part", "/F"}, " y");
    EXPECT_EQ(result.err, already_exists(part));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, BANNER + insert_disk(part) + OVERWRITE_QUESTION + "Y\n" + deleted(part) +
                              writing(part));
    EXPECT_EQ(names_on_disk(), std::set<std::string>{"part.001"});
    EXPECT_EQ(read_on_disk("part.001"), input);
}

// An XFS image mounted through a loop device; empty when it is mounted, else
// why not (a test skips with that reason).
static std::string mount_xfs_image(const std::string &image, const std::string &at)
{
    if (geteuid() != 0)
        return "mounting a loop device needs root";
    if (run_program_in(".", "truncate", {"-s", "320M", image}).status != 0 ||
        run_program_in(".", "mkfs.xfs", {"-q", "-f", image}).status != 0)
        return "cannot make an XFS image (is xfsprogs installed?)";
    RunResult mounted = run_program_in(".", "mount", {"-o", "loop", image, at});
    return mounted.status == 0 ? "" : "cannot mount an XFS image: " + mounted.err;
}

// XFS keeps blocks back from what statvfs reports: the piece used to end with
// error 9 part-way. Now it ends where the disk filled, and the rest goes to
// the next disk.
TEST(FitToDiskOnXfs, APieceFillsItsDiskAndTheRunGoesOnToTheNext)
{
    TempDir dir;
    std::string disk = dir.file("disk");
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    std::string reason = mount_xfs_image(dir.file("one.img"), disk);
    if (!reason.empty())
        GTEST_SKIP() << reason;
    struct statvfs vfs;
    ASSERT_EQ(statvfs(disk.c_str(), &vfs), 0);
    std::size_t reported = vfs.f_bavail * vfs.f_frsize;
    std::string input = random_bytes(reported + 1000000, 81);
    dir.write("in", input);
    PipeRun run(dir, {"in", disk + "/part", "/F/X"});
    EXPECT_TRUE(run.wait_for(insert_disk(disk + "/part.001")));
    run.type(" ");
    bool paused = run.wait_for(insert_disk(disk + "/part.002"), 60);
    std::string first = dir.read("disk/part.001");
    run_program_in(".", "umount", {disk});
    EXPECT_TRUE(paused) << run.output();
    if (paused) {
        reason = mount_xfs_image(dir.file("two.img"), disk);
        EXPECT_EQ(reason, "");
        run.type(" ");
    }
    RunResult result = run.finish(60);
    std::string second = dir.read("disk/part.002");
    run_program_in(".", "umount", {disk});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_GT(first.size(), 0u);
    EXPECT_LE(first.size(), reported);
    EXPECT_TRUE(first + second == input) << first.size() << " + " << second.size();
}

// A FAT image mounted through FUSE is FAT to the mount table only: a piece
// on it must still stop at 4 GiB less a byte, which the progress line of the
// first piece shows as its allowance.
TEST(FitToDiskOnFuseFat, APieceStopsAtTheLargestFileFatCanHold)
{
    if (std::string(SPLYNT_PLATFORM) != "linux")
        GTEST_SKIP() << "portable POSIX tells no file system's type, so it knows no bound";
    TempDir dir;
    std::string disk = dir.file("disk");
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    std::string image = dir.file("fat.img");
    if (std::string(SPLYNT_PLATFORM) != "linux")
        GTEST_SKIP() << "only the Linux build reads FAT's bound from the mount table";
    if (geteuid() != 0 || access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "a FUSE mount needs root and /dev/fuse";
    if (run_program_in(".", "truncate", {"-s", "5G", image}).status != 0 ||
        run_program_in(".", "mkfs.vfat", {"-F", "32", image}).status != 0 ||
        run_program_in(".", "fusefat", {"-o", "rw+", image, disk}).status != 0)
        GTEST_SKIP() << "cannot mount a FAT image with fusefat (are dosfstools and fusefat installed?)";
    ASSERT_EQ(run_program_in(".", "truncate", {"-s", "5G", dir.file("in")}).status, 0);
    TerminalRun run = run_on_terminal(dir, {"in", disk + "/part", "/F/X"},
                                      {{insert_disk(disk + "/part.001"), " "},
                                       {" of 4.29 GB, ", "", SIGTERM, TerminalWait::NOTHING}});
    run_program_in(".", "umount", {disk});
    EXPECT_EQ(run.problem, "") << run.transcript;
    EXPECT_EQ(run.signal, SIGTERM);
}

// ext4 takes blocks for a file's own map from what statvfs reports as free,
// and keeps its reserved blocks from an ordinary user: the piece ends where
// the disk filled, with no error, and the next disk is asked for.
TEST(FitToDiskOnExt4, AnOrdinaryUsersPieceFillsItsDisk)
{
    TempDir dir;
    std::string disk = dir.file("disk");
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    std::string image = dir.file("ext4.img");
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a loop device needs root";
    if (run_program_in(".", "truncate", {"-s", "64M", image}).status != 0 ||
        run_program_in(".", "mkfs.ext4", {"-q", "-F", image}).status != 0 ||
        run_program_in(".", "mount", {"-o", "loop", image, disk}).status != 0)
        GTEST_SKIP() << "cannot make and mount an ext4 image";
    ASSERT_EQ(chmod(disk.c_str(), 0777), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    struct statvfs vfs;
    ASSERT_EQ(statvfs(disk.c_str(), &vfs), 0);
    std::size_t reported = vfs.f_bavail * vfs.f_frsize;
    std::string input = random_bytes(reported + 1000000, 82);
    dir.write("in", input);
    RunResult result = run_program_in(dir.path(), "setpriv",
                                      {"--reuid=65534", "--regid=65534", "--clear-groups",
                                       SPLYNT_BINARY, "in", disk + "/part", "/F/X"},
                                      " \x1b");
    std::string first = dir.read("disk/part.001");
    run_program_in(".", "umount", {disk});
    EXPECT_NE(result.out.find(insert_disk(disk + "/part.002")), std::string::npos) << result.out;
    EXPECT_EQ(result.err.find(WRITE_ERROR), std::string::npos) << result.err;
    EXPECT_GT(first.size(), 0u);
    EXPECT_LE(first.size(), reported);
    EXPECT_TRUE(first == input.substr(0, first.size()));
}
