// The checksum list and the join of splynt.exe under wine: the list is the
// one sha256sum writes and checks, the join gives back the Linux build's
// series, damage is caught, and pieces on a drive letter come back through
// the disk pause.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "run_wine.h"

namespace {

using Files = std::map<std::string, std::string>;

std::string reading(const std::string &name)
{
    return "Reading " + name + "\n";
}

// Joins the series `base` into "out" under the disk pause, answered by
// `steps`: what it shows after the banner is `out` and `err`, and "out" is
// the input whole.
void expect_joined_from_drive(const TempDir &dir, const std::string &base, const std::vector<WineStep> &steps,
                              const std::string &out, const std::string &err, const std::string &input)
{
    SteppedRun joined = run_wine_steps(dir.path(), WINDOWS_SPLYNT, {"/J/F/V/X", base, "out"}, steps);
    EXPECT_EQ(joined.problem, "");
    EXPECT_EQ(joined.err, with_crlf(err));
    EXPECT_EQ(joined.status, 0);
    EXPECT_EQ(joined.out, with_crlf(BANNER + out));
    EXPECT_TRUE(dir.exists("out") && dir.read("out") == input);
}

TEST(WindowsJoin, ListIsSha256sumsAndTheJoinBringsBackTheLinuxPieces)
{
    TempDir dir;
    std::string input = random_bytes(130000, 21);
    dir.write("in", input);
    RunResult split = run_wine(dir.path(), WINDOWS_SPLYNT, {"in", "part", "/S40/V/X"});
    EXPECT_EQ(split.err, "");
    ASSERT_EQ(split.status, 0);
    RunResult listed = run_program_in(dir.path(), "sha256sum", {"part.001", "part.002", "part.003", "part.004"});
    // Its lines end in LF on Windows too, as sha256sum writes them.
    EXPECT_EQ(dir.read("part.sha256"), listed.out + list_end(true, 4, 130000));
    EXPECT_EQ(run_program_in(dir.path(), "sha256sum", {"--strict", "-c", "part.sha256"}).status, 0);

    // The Linux build's pieces and list, joined by the Windows program.
    TempDir linux_dir;
    linux_dir.write("in", input);
    ASSERT_EQ(run_splynt(linux_dir, {"in", "part", "/S40/V/X"}).status, 0);
    RunResult joined = run_wine(linux_dir.path(), WINDOWS_SPLYNT, {"/J/V/X", "part", "out"});
    EXPECT_EQ(joined.err, "");
    EXPECT_EQ(joined.status, 0);
    std::string announced;
    for (int k = 1; k <= 4; ++k)
        announced += reading(piece_name("part", k));
    EXPECT_EQ(joined.out, with_crlf(BANNER + announced));
    EXPECT_TRUE(linux_dir.read("out") == input);

    // To standard output: the bytes as they are, every text on standard error.
    RunResult dashed = run_wine(linux_dir.path(), WINDOWS_SPLYNT, {"/J/X", "part", "-"});
    EXPECT_EQ(dashed.status, 0);
    EXPECT_EQ(dashed.err, with_crlf(BANNER + announced));
    EXPECT_TRUE(dashed.out == input);

    std::string piece = linux_dir.read("part.003");
    piece[500] ^= 1;
    linux_dir.write("part.003", piece);
    RunResult damaged = run_wine(linux_dir.path(), WINDOWS_SPLYNT, {"/J/V/X", "part", "out2"});
    EXPECT_EQ(damaged.err, "part.003 does not match the checksum list\a\r\n");
    EXPECT_EQ(damaged.status, 1);
    EXPECT_FALSE(linux_dir.exists("out2"));
}

TEST(WindowsJoin, PiecesOnADriveComeBackThroughTheDiskPause)
{
    SmallDrive drive(256 * 1024);
    if (!drive.mounted())
        GTEST_SKIP() << drive.skip_reason();
    TempDir dir;
    std::string input = random_bytes(100000, 22);
    dir.write("in", input);
    RunResult split = run_wine(dir.path(), WINDOWS_SPLYNT, {"in", "E:PART", "/S40/V/X"});
    EXPECT_EQ(split.err, "");
    ASSERT_EQ(split.status, 0);
    EXPECT_EQ(run_program_in(drive.path(), "sha256sum", {"--strict", "-c", "PART.sha256"}).status, 0);
    // All three pieces on one drive: the pause comes before each, and the
    // complete list ends the join after the last.
    std::vector<WineStep> steps;
    std::string out;
    for (const char *name : {"E:PART.001", "E:PART.002", "E:PART.003"}) {
        steps.push_back({insert_disk(name), " "});
        out += insert_disk(name) + reading(name);
    }
    expect_joined_from_drive(dir, "E:PART", steps, out, "", input);
}

// Sticks on E:, joined with the names in another case than the list's, and
// the first stick left in at the second prompt: the piece that is not on
// it brings the prompt again, and the last stick's complete list ends the
// join.
TEST(WindowsJoin, SticksComeBackInAnyCaseAndAStickLeftInIsAskedForAgain)
{
    SmallDrive drive(48 * 1024);
    if (!drive.mounted())
        GTEST_SKIP() << drive.skip_reason();
    TempDir dir;
    std::string input = random_bytes(100000, 23);
    dir.write("in", input);
    std::vector<Files> sticks;
    std::vector<WineStep> split_steps;
    for (const char *name : {"E:PART.001", "E:PART.002", "E:PART.003"})
        split_steps.push_back({insert_disk(name), " ", [&] {
                                   if (!sticks.empty() || files_in(drive.path()).size() != 0)
                                       sticks.push_back(files_in(drive.path()));
                                   drive.change(48 * 1024);
                               }});
    SteppedRun split = run_wine_steps(dir.path(), WINDOWS_SPLYNT, {"in", "E:PART", "/F/V/X"}, split_steps);
    sticks.push_back(files_in(drive.path()));
    EXPECT_EQ(split.problem, "");
    EXPECT_EQ(split.err, "");
    ASSERT_EQ(split.status, 0);
    ASSERT_EQ(sticks.size(), 3u);
    auto put_in = [&](std::size_t stick) {
        return [&, stick] {
            drive.change(48 * 1024);
            for (const auto &[name, bytes] : sticks[stick - 1])
                write_file(drive.path() + "/" + name, bytes);
        };
    };
    std::vector<WineStep> steps = {{insert_disk("e:part.001"), " ", put_in(1)},
                                   {insert_disk("e:part.002"), " "},
                                   {insert_disk("e:part.002"), " ", put_in(2)},
                                   {insert_disk("e:part.003"), " ", put_in(3)}};
    expect_joined_from_drive(dir, "e:part", steps,
                             insert_disk("e:part.001") + reading("e:part.001") + insert_disk("e:part.002") +
                                 insert_disk("e:part.002") + reading("e:part.002") + insert_disk("e:part.003") +
                                 reading("e:part.003"),
                             "splynt: e:\\: part.002 is not on this disk\n", input);
}

// NUL in each of its forms is the null device: the join checks and keeps
// nothing. Another device name is refused before anything is written.
TEST(WindowsJoin, NulInAnyFormChecksAndKeepsNothing)
{
    TempDir dir;
    std::string input = random_bytes(100000, 24);
    dir.write("in", input);
    ASSERT_EQ(run_wine(dir.path(), WINDOWS_SPLYNT, {"in", "PART", "/S40/V/X"}).status, 0);
    Files before = dir.files();
    for (const char *output : {"NUL", "nul:", "Nul.txt", "nul:part"}) {
        RunResult joined = run_wine(dir.path(), WINDOWS_SPLYNT, {"/J/V", "part.001", output});
        EXPECT_EQ(joined.err, "") << output;
        EXPECT_EQ(joined.status, 0) << output;
        EXPECT_EQ(joined.out, with_crlf(BANNER + reading("part.001") + reading("part.002") + reading("part.003")))
            << output;
    }
    RunResult device = run_wine(dir.path(), WINDOWS_SPLYNT, {"/J/X", "part", "AUX"});
    EXPECT_EQ(device.err, with_crlf("Error writing output file\a\nsplynt: AUX: a device name\n"));
    EXPECT_EQ(device.status, 1);
    EXPECT_TRUE(dir.files() == before);
}

} // namespace
