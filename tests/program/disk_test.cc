// Runs that need real, small disks: tmpfs file systems mounted for the test
// (so they need root). A disk is the file system that holds the output's
// directory; changing the disk is mounting a fresh one there at the prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "loop_disk.h"
#include "model_notes.h"
#include "prompt_run.h"
#include "reference_split.h"
#include "run_splynt.h"
#include "small_disk.h"

TEST(DiskRuns, FullDiskMidPieceEndsTheRunWithAWriteError)
{
    // The input on the disk itself goes by copy_file_range, the input
    // elsewhere by sendfile between the two file systems; /E writes from
    // the buffer.
    struct DiskCase {
        const char *name;
        bool input_on_disk;
        std::string flags;
        int64_t disk_bytes;
    };
    // 120000 bytes of input, pieces of 50000: the second one does not fit.
    const DiskCase cases[] = {
        {"input elsewhere", false, "", 80 * 1024},
        {"input on the disk", true, "", 192 * 1024},
        {"input elsewhere, end-of-file mark", false, "/E", 80 * 1024},
        {"input on the disk, line cut", true, "/L", 192 * 1024},
    };
    for (const DiskCase &c : cases) {
        TempDir dir;
        SmallDisk disk(dir.file("B"), c.disk_bytes);
        if (!disk.mounted())
            GTEST_SKIP() << disk.skip_reason();
        std::string input = text_lines(120000, 31);
        std::string input_name = c.input_on_disk ? "B/in" : "in";
        dir.write(input_name, input);
        RunResult result = run_splynt(dir, {input_name, "B/part", "/S50" + c.flags + "/X"});
        std::vector<std::string> expected = reference_split(input, 50000, c.flags == "/L", false,
                                                            c.flags == "/E", false);
        ASSERT_GE(expected.size(), 2u);
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.err, WRITE_ERROR + reason("B/part.002", "No space left on device")) << c.name;
        EXPECT_EQ(result.out, BANNER + writing_lines("B/part", 2)) << c.name;
        EXPECT_TRUE(dir.read("B/part.001") == expected[0]) << c.name;
        std::string partial = dir.read("B/part.002");
        EXPECT_LT(partial.size(), expected[1].size()) << c.name;
        EXPECT_GT(partial.size(), 0u) << c.name;
        EXPECT_TRUE(expected[1].compare(0, partial.size(), partial) == 0)
            << c.name << ": the piece must hold a prefix of its bytes";
        EXPECT_FALSE(dir.exists("B/part.003")) << c.name;
    }
}

// Pieces sized to each disk's free space, with a new disk mounted at every
// prompt: the disk sizes go in order, the last one repeating.
struct DiskSeries {
    std::vector<int64_t> disk_sizes;
    std::vector<std::string> on_disks; // each piece as it was on its disk
    bool mount_failed = false;
};

// Runs `arguments` (series name B/REP) and changes the disk at each prompt,
// keeping every finished piece; after the first disk's key come
// `later_answers`.
RunResult run_over_disks(const TempDir &dir, const std::vector<std::string> &arguments,
                         DiskSeries &series, SmallDisk &disk, const std::string &answers = "",
                         const std::string &later_answers = "")
{
    return run_with_prompts(dir.path(), arguments, answers, [&](int k) {
        if (k > 1)
            series.on_disks.push_back(dir.read(piece_name("B/REP", k - 1)));
        std::size_t which = std::min<std::size_t>(k - 1, series.disk_sizes.size() - 1);
        if (!disk.change(series.disk_sizes[which]))
            series.mount_failed = true;
        return k == 1 ? "k" + later_answers : std::string("k");
    });
}

TEST(DiskRuns, TypicalBatchRunFitsEachPieceToItsDisk)
{
    TempDir dir;
    SmallDisk disk(dir.file("B"), 64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skip_reason();
    std::string report = text_lines(300000, 41);
    dir.write("REPORT.TXT", report);
    DiskSeries series;
    series.disk_sizes = {64 * 1024, 128 * 1024, 96 * 1024};
    RunResult result = run_over_disks(dir, {"REPORT.TXT", "B/REP", "/X/F/L"}, series, disk);
    ASSERT_FALSE(series.mount_failed);
    std::vector<std::string> expected =
        reference_split(report, series.disk_sizes, true, false, false, false);
    std::string out = BANNER;
    for (std::size_t k = 1; k <= expected.size(); ++k)
        out += insert_disk(piece_name("B/REP", k)) + ERASE + writing(piece_name("B/REP", k));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, out);
    series.on_disks.push_back(dir.read(piece_name("B/REP", expected.size())));
    ASSERT_EQ(series.on_disks.size(), expected.size());
    std::string joined;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_TRUE(series.on_disks[k] == expected[k])
            << "piece " << k + 1 << ": " << series.on_disks[k].size() << " bytes, expected "
            << expected[k].size();
        std::size_t which = std::min(k, series.disk_sizes.size() - 1);
        EXPECT_LE(static_cast<int64_t>(series.on_disks[k].size()), series.disk_sizes[which]);
        joined += series.on_disks[k];
    }
    EXPECT_TRUE(joined == report);
}

// A piece sized to its disk once took the byte beyond its allowance when that
// byte ended a line, and the next disk's allowance was its free space plus the
// shortfall of the cut before: both overfilled a disk and ended the run with
// a write error.
TEST(DiskRuns, FitToDiskLineCutNeverOverfillsADisk)
{
    struct FitCase {
        const char *name;
        std::vector<std::size_t> line_ends;
        std::size_t length;
        std::vector<std::size_t> piece_sizes;
    };
    const int64_t disk_bytes = 64 * 1024;
    const FitCase cases[] = {
        // The LF just beyond the first disk's 65536 bytes may not end its piece.
        {"line end just beyond the free space", {65000, 65536}, 100000, {65001, 34999}},
        // The first piece is 1535 bytes short; the second still takes one disk.
        {"shortfall of the cut before", {64000}, 140000, {64001, 65536, 10463}},
        {"line end on the last byte that fits", {65535}, 70000, {65536, 4464}},
    };
    for (const FitCase &c : cases) {
        TempDir dir;
        SmallDisk disk(dir.file("B"), disk_bytes);
        if (!disk.mounted())
            GTEST_SKIP() << disk.skip_reason();
        std::string input(c.length, 'x');
        for (std::size_t at : c.line_ends)
            input[at] = '\n';
        dir.write("REPORT.TXT", input);
        DiskSeries series;
        series.disk_sizes = {disk_bytes};
        RunResult result = run_over_disks(dir, {"REPORT.TXT", "B/REP", "/X/F/L"}, series, disk);
        ASSERT_FALSE(series.mount_failed);
        ReferenceNotes notes;
        std::vector<std::string> modelled =
            reference_split(input, series.disk_sizes, true, false, false, false, &notes);
        EXPECT_EQ(result.err, model_notes_text(notes, "B/REP", false, false)) << c.name;
        EXPECT_EQ(result.status, 0) << c.name;
        series.on_disks.push_back(dir.read(piece_name("B/REP", c.piece_sizes.size())));
        std::vector<std::string> expected;
        std::size_t from = 0;
        for (std::size_t size : c.piece_sizes) {
            expected.push_back(input.substr(from, size));
            from += size;
        }
        EXPECT_TRUE(series.on_disks == expected) << c.name;
        EXPECT_TRUE(modelled == expected) << c.name << " (model)";
    }
}

TEST(DiskRuns, DialogueWithFloppyQuestionsSplitsDiskByDisk)
{
    TempDir dir;
    SmallDisk disk(dir.file("B"), 64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skip_reason();
    std::string report = text_lines(150000, 43);
    dir.write("REPORT.TXT", report);
    DiskSeries series;
    series.disk_sizes = {64 * 1024};
    // The finishing questions come after the first disk is in: no page ends, line ends.
    RunResult result = run_over_disks(dir, {}, series, disk, "REPORT.TXT\rB/REP\ryy", "ny");
    ASSERT_FALSE(series.mount_failed);
    std::vector<std::string> expected =
        reference_split(report, series.disk_sizes, true, false, false, false);
    ASSERT_EQ(expected.size(), 3u);
    std::string out = BANNER + INPUT_PROMPT + "REPORT.TXT\n" + SERIES_PROMPT + "B/REP\n" +
                      FLOPPY_QUESTION + "Y\n" + FIT_QUESTION + "Y\n" + insert_disk("B/REP.001") +
                      ERASE + PAGE_QUESTION + "N\n" + LINE_QUESTION + "Y\n" + writing("B/REP.001");
    for (int k = 2; k <= 3; ++k)
        out += insert_disk(piece_name("B/REP", k)) + ERASE + writing(piece_name("B/REP", k));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, out);
    series.on_disks.push_back(dir.read("B/REP.003"));
    EXPECT_TRUE(series.on_disks == expected);
    std::string joined;
    for (const std::string &piece : series.on_disks)
        joined += piece;
    EXPECT_TRUE(joined == report);
}

// The series wraps after 1000 names on one disk; on the disk changed at the
// next pause the first name is free again and nothing is asked. Recovery
// files cannot name two pieces alike: with /R the run ends after the last
// piece, none of them written.
TEST(DiskRuns, WrappedNameIsFreeAgainOnAChangedDisk)
{
    struct WrapCase {
        std::string flags;
        std::string err;
        int status;
    };
    const WrapCase cases[] = {
        {"/F/S.001/X", "", 0},
        {"/F/S.001/R1/X",
         WRITE_ERROR + reason("B/p.par2", "the pieces' names come round again past 999, and the recovery files "
                                          "name each piece once"),
         1},
    };
    for (const WrapCase &c : cases) {
        TempDir dir;
        SmallDisk disk(dir.file("B"), 4 << 20);
        if (!disk.mounted())
            GTEST_SKIP() << disk.skip_reason();
        std::string input = random_bytes(1003);
        dir.write("in", input);
        bool changed = true;
        // /S after /F keeps the pause and makes one-byte pieces.
        RunResult result = run_with_prompts(dir.path(), {"in", "B/p", c.flags}, "", [&](int prompt) {
            if (prompt == 1001)
                changed = disk.change(4 << 20);
            return std::string(" ");
        });
        ASSERT_TRUE(changed);
        std::string out = BANNER;
        for (int k = 1; k <= 1003; ++k)
            out += insert_disk(piece_name("B/p", k % 1000)) + ERASE + writing(piece_name("B/p", k % 1000));
        EXPECT_EQ(result.err, c.err) << c.flags;
        EXPECT_EQ(result.status, c.status) << c.flags;
        EXPECT_EQ(result.out, out) << c.flags;
        std::map<std::string, std::string> expected = {
            {"p.001", input.substr(1000, 1)}, {"p.002", input.substr(1001, 1)}, {"p.003", input.substr(1002, 1)}};
        EXPECT_EQ(files_in(dir.file("B")), expected) << c.flags;
    }
}

// A stick not yet mounted at the pause leaves its mount point a bare
// directory on the disk beneath: the prompt comes again instead of the
// pieces going there, until the disk is back or Esc ends the run.
TEST(DiskRuns, MountPointWithoutItsDiskAsksForTheDiskAgain)
{
    struct MissingCase {
        const char *name;
        std::string key_at_third_prompt;
        int status;
    };
    const MissingCase cases[] = {{"disk mounted again", " ", 0}, {"Esc at the prompt", "\x1b", 1}};
    for (const MissingCase &c : cases) {
        TempDir dir;
        SmallDisk disk(dir.file("B"), 1 << 20);
        if (!disk.mounted())
            GTEST_SKIP() << disk.skip_reason();
        std::string input = random_bytes(30000, 43);
        dir.write("in", input);
        bool bare_left_empty = false;
        bool remounted = true;
        RunResult result = run_with_prompts(dir.path(), {"in", "B/p", "/F/S10/X"}, "", [&](int prompt) {
            if (prompt == 2)
                disk.take_out();
            if (prompt == 3) {
                bare_left_empty = files_in(dir.file("B")).empty();
                if (c.status == 0)
                    remounted = disk.change(1 << 20);
                return c.key_at_third_prompt;
            }
            return std::string(" ");
        });
        ASSERT_TRUE(remounted) << c.name;
        EXPECT_TRUE(bare_left_empty) << c.name << ": a piece went into the bare mount point";
        std::string out = BANNER + insert_disk("B/p.001") + ERASE + writing("B/p.001") +
                          insert_disk("B/p.002") + ERASE + insert_disk("B/p.002");
        std::string err = "splynt: B: no disk is mounted there\n";
        if (c.status == 0) {
            out += ERASE + writing("B/p.002") + insert_disk("B/p.003") + ERASE + writing("B/p.003");
            std::map<std::string, std::string> expected = {{"p.002", input.substr(10000, 10000)},
                                                           {"p.003", input.substr(20000)}};
            EXPECT_EQ(files_in(dir.file("B")), expected) << c.name;
        } else {
            err += USAGE;
        }
        EXPECT_EQ(result.out, out) << c.name;
        EXPECT_EQ(result.err, err) << c.name;
        EXPECT_EQ(result.status, c.status) << c.name;
    }
}

namespace {

// The sticks of a split onto dir/B, each as it was taken out, with what
// sha256sum said of the list on it ("" when every piece there checks).
struct CheckedSticks {
    RunResult split;
    bool changed = true; // every stick went in
    std::vector<std::map<std::string, std::string>> sticks;
    std::vector<std::string> checks;
};

// Splits with `arguments` onto dir/B, where `next_stick(k)` puts a fresh
// stick in at the k-th prompt once the one before is taken out; false when
// it could not.
CheckedSticks split_checking_each_stick(const TempDir &dir, const std::vector<std::string> &arguments,
                                        const std::function<bool(int)> &next_stick)
{
    CheckedSticks taken;
    auto take_stick_out = [&]() {
        RunResult check =
            run_program_in(dir.file("B"), "sha256sum", {"--strict", "--ignore-missing", "-c", "REP.sha256"});
        taken.checks.push_back(check.status == 0 ? "" : check.out + check.err);
        taken.sticks.push_back(files_in(dir.file("B")));
    };
    taken.split = run_with_prompts(dir.path(), arguments, "", [&](int k) {
        if (k > 1)
            take_stick_out();
        taken.changed = next_stick(k) && taken.changed;
        return std::string("k");
    });
    take_stick_out();
    return taken;
}

// Each stick holds its piece and the list so far, which checks, and ends
// with the line that says whether the series is whole; the pieces in turn
// are `input`.
void expect_sticks_hold(const CheckedSticks &taken, const std::string &input)
{
    std::string pieces;
    for (std::size_t k = 0; k < taken.sticks.size(); ++k) {
        SCOPED_TRACE("disk " + std::to_string(k + 1));
        const std::map<std::string, std::string> &stick = taken.sticks[k];
        EXPECT_EQ(stick.size(), 2u);
        EXPECT_EQ(taken.checks[k], "");
        if (stick.count(piece_name("REP", k + 1)) != 0)
            pieces += stick.at(piece_name("REP", k + 1));
        std::string list = stick.count("REP.sha256") != 0 ? stick.at("REP.sha256") : "";
        EXPECT_TRUE(list.ends_with(list_end(k + 1 == taken.sticks.size(), k + 1, pieces.size()))) << list;
    }
    EXPECT_TRUE(pieces == input);
}

} // namespace

// With /V every disk gets the checksum list of the pieces so far, and room
// is left for it; the join then takes the disks back one by one, reading
// the list on each, and ends with the last piece of the complete list.
TEST(DiskRuns, EveryDiskGetsItsListAndTheJoinTakesTheDisksBack)
{
    TempDir dir;
    const int64_t disk_bytes = 64 * 1024;
    SmallDisk disk(dir.file("B"), disk_bytes);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skip_reason();
    std::string input = random_bytes(150000, 17);
    dir.write("in", input);
    CheckedSticks taken =
        split_checking_each_stick(dir, {"in", "B/REP", "/F/V/X"}, [&](int) { return disk.change(disk_bytes); });
    ASSERT_TRUE(taken.changed);
    EXPECT_EQ(taken.split.err, "");
    ASSERT_EQ(taken.split.status, 0);
    std::vector<std::map<std::string, std::string>> &sticks = taken.sticks;
    ASSERT_GE(sticks.size(), 3u);
    expect_sticks_hold(taken, input);
    for (std::size_t k = 0; k < sticks.size(); ++k) {
        // The list of every piece so far: one line more on each disk, the
        // disk's own piece last before the line that ends the list.
        std::string name = piece_name("REP", k + 1);
        std::string list = sticks[k]["REP.sha256"];
        EXPECT_EQ(static_cast<std::size_t>(std::count(list.begin(), list.end(), '\n')), k + 2) << "disk " << k + 1;
        std::string last_piece = list.substr(0, list.rfind('\n', list.size() - 2) + 1);
        EXPECT_TRUE(last_piece.ends_with("  " + name + "\n")) << "disk " << k + 1 << ": " << list;
    }

    struct DiskJoinCase {
        const char *name;
        std::size_t damaged_disk; // 0: none
        bool second_disk_late;    // not mounted at its first prompt
        int status;
    };
    for (DiskJoinCase c : {DiskJoinCase{"whole", 0, false, 0}, DiskJoinCase{"a byte flipped on disk 2", 2, false, 1},
                           DiskJoinCase{"the second disk mounted late", 0, true, 0}}) {
        std::vector<std::map<std::string, std::string>> inserted = sticks;
        if (c.damaged_disk != 0)
            inserted[c.damaged_disk - 1][piece_name("REP", c.damaged_disk)][100] ^= 1;
        bool mounted = true;
        RunResult join = run_with_prompts(dir.path(), {"/J/F/V/X", "B/REP", "out"}, "", [&](int k) {
            if (c.second_disk_late && k == 2) {
                disk.take_out();
                return std::string("k");
            }
            if (c.second_disk_late && k > 2)
                --k;
            // After the last piece the last disk stays in: no next piece ends the join.
            if (k <= static_cast<int>(inserted.size())) {
                mounted = disk.change(disk_bytes) && mounted;
                for (const auto &[name, bytes] : inserted[k - 1])
                    write_file(dir.file("B/" + name), bytes);
            }
            return std::string("k");
        });
        ASSERT_TRUE(mounted) << c.name;
        std::string out = BANNER;
        // The last disk's list is complete: its last piece ends the join.
        std::size_t last = c.damaged_disk != 0 ? c.damaged_disk : sticks.size();
        for (std::size_t k = 1; k <= last; ++k) {
            if (c.second_disk_late && k == 2)
                out += insert_disk(piece_name("B/REP", k)) + ERASE;
            out += insert_disk(piece_name("B/REP", k)) + ERASE;
            if (k <= sticks.size())
                out += "Reading " + piece_name("B/REP", k) + "\n";
        }
        EXPECT_EQ(join.out, out) << c.name;
        std::string err = c.second_disk_late ? "splynt: B: no disk is mounted there\n" : "";
        if (c.damaged_disk != 0)
            err = piece_name("B/REP", c.damaged_disk) + " does not match the checksum list\a\n";
        EXPECT_EQ(join.err, err) << c.name;
        EXPECT_EQ(join.status, c.status) << c.name;
        EXPECT_EQ(dir.exists("out"), c.status == 0) << c.name;
        if (c.status == 0) {
            EXPECT_TRUE(dir.read("out") == input) << c.name;
        }
        std::remove(dir.file("out").c_str());
    }
}

// A list some other run left on a later disk is not written over in batch
// mode: the run ends there, and the earlier disk keeps its own list.
TEST(DiskRuns, AListInTheWayOnALaterDiskEndsABatchRun)
{
    TempDir dir;
    const int64_t disk_bytes = 64 * 1024;
    SmallDisk disk(dir.file("B"), disk_bytes);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skip_reason();
    dir.write("in", random_bytes(100000, 18));
    std::map<std::string, std::string> first_disk;
    bool changed = true;
    RunResult split = run_with_prompts(dir.path(), {"in", "B/REP", "/F/V/X"}, "", [&](int k) {
        if (k == 2) {
            first_disk = files_in(dir.file("B"));
            changed = disk.change(disk_bytes) && changed;
            write_file(dir.file("B/REP.sha256"), "foreign\n");
        }
        return std::string("k");
    });
    ASSERT_TRUE(changed);
    EXPECT_EQ(split.err, already_exists("B/REP.sha256") + WRITE_ERROR + "splynt: B/REP.sha256: File exists\n");
    EXPECT_EQ(split.status, 1);
    EXPECT_EQ(dir.read("B/REP.sha256"), "foreign\n");
    EXPECT_FALSE(dir.exists("B/REP.002"));
    EXPECT_EQ(first_disk.size(), 2u);
    EXPECT_NE(first_disk["REP.sha256"].find("  REP.001\n"), std::string::npos);
}

// A file system that spends space on a piece's own bookkeeping (ext4 with
// 1 KiB blocks, FAT with 2 KiB clusters) still leaves the list its room:
// the list is made at its full length before the piece takes the rest.
TEST(DiskRuns, FitToDiskLeavesTheListItsRoomOnEveryFileSystem)
{
    for (std::string kind : {"ext4", "fat"}) {
        TempDir dir;
        ImageStick stick(dir, dir.file("B"), kind, 2 << 20);
        if (!stick.mounted())
            GTEST_SKIP() << kind << ": " << stick.skip_reason();
        SCOPED_TRACE(kind);
        std::string input = random_bytes(5000000, 31);
        dir.write("in", input);
        // The first stick is in from the start.
        CheckedSticks taken = split_checking_each_stick(dir, {"in", "B/REP", "/F/V/X"},
                                                        [&](int k) { return k == 1 || stick.change(); });
        bool changed = taken.changed;
        ASSERT_TRUE(changed);
        EXPECT_EQ(taken.split.err, "");
        ASSERT_EQ(taken.split.status, 0);
        const std::vector<std::map<std::string, std::string>> &sticks = taken.sticks;
        ASSERT_GE(sticks.size(), 3u);
        expect_sticks_hold(taken, input);

        // Back from the same file system, the second stick first.
        std::vector<std::size_t> order = {2, 1, 2};
        for (std::size_t k = 3; k <= sticks.size(); ++k)
            order.push_back(k);
        RunResult join = run_with_prompts(dir.path(), {"/J/F/V/X", "B/REP", "out"}, "", [&](int k) {
            if (static_cast<std::size_t>(k) > order.size())
                return std::string("\x1b");
            changed = stick.change() && changed;
            for (const auto &[name, bytes] : sticks[order[static_cast<std::size_t>(k) - 1] - 1])
                write_file(dir.file("B/" + name), bytes);
            return std::string("k");
        });
        EXPECT_TRUE(changed) << kind;
        EXPECT_EQ(join.err, "splynt: B: REP.001 is not on this disk\n") << kind;
        EXPECT_EQ(join.status, 0) << kind;
        EXPECT_TRUE(dir.exists("out") && dir.read("out") == input) << kind;
    }
}

// A stick of ext4 with 1 KiB blocks and a journal on an image file,
// changed for a fresh one at the disk prompt, writable by anyone. Its free
// space lies in holes between files left on it (hold.N), so that a file
// that fills it has more extents than its inode holds, and a block for
// their map comes out of the space the disk showed free.
class JournalledStick {
public:
    JournalledStick(const TempDir &dir, const std::string &mount_point)
        : dir_(dir.path()), image_(dir.file("stick.img")), mount_point_(mount_point)
    {
        if (geteuid() != 0)
            reason_ = "mounting a stick needs root";
        else if (mkdir(mount_point.c_str(), 0777) != 0)
            reason_ = "cannot make the mount point";
        else if (!change())
            reason_ = "cannot make and mount an ext4 image";
    }
    ~JournalledStick() { take_out(); }
    JournalledStick(const JournalledStick &) = delete;
    JournalledStick &operator=(const JournalledStick &) = delete;
    const std::string &skip_reason() const { return reason_; }
    bool change()
    {
        take_out();
        std::remove(image_.c_str());
        mounted_ = run_program_in(dir_, "truncate", {"-s", "2M", image_}).status == 0 &&
                   run_program_in(dir_, "mkfs.ext4", {"-q", "-F", "-b", "1024", image_}).status == 0 &&
                   run_program_in(dir_, "mount", {"-o", "loop", image_, mount_point_}).status == 0;
        if (!mounted_ || chmod(mount_point_.c_str(), 0777) != 0)
            return false;
        for (int k = 0; k < 20; ++k)
            write_file(mount_point_ + "/hold." + std::to_string(k), std::string(16384, 'h'));
        for (int k = 0; k < 20; k += 2)
            std::remove((mount_point_ + "/hold." + std::to_string(k)).c_str());
        return true;
    }

private:
    void take_out()
    {
        if (mounted_)
            run_program_in(dir_, "umount", {mount_point_});
        mounted_ = false;
    }
    std::string dir_, image_, mount_point_, reason_;
    bool mounted_ = false;
};

// ext4 takes blocks for a piece's own map from what it reports as free to
// an ordinary user: each piece fills its stick before the measured free
// space is used and is cut back where it filled, and the slice /R1 sums on
// the way gives the bytes cut off up again. The recovery files, a little
// larger than a piece, go to a larger disk; par2 rebuilds a lost piece.
TEST(DiskRuns, RecoveryOfPiecesCutBackWhereTheirStickFilledEarly)
{
    TempDir probe;
    if (run_program_in(probe.path(), "par2", {"--version"}).status != 0)
        GTEST_SKIP() << "par2 is not installed (Debian's par2)";
    TempDir dir;
    JournalledStick stick(dir, dir.file("B"));
    if (!stick.skip_reason().empty())
        GTEST_SKIP() << stick.skip_reason();
    // One slice a piece, which /R1 sums up on the way under fit-to-disk.
    setenv("SPLYNT_RECOVERY_SLICES", "1", 1);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    std::string input = random_bytes(2000000, 32);
    dir.write("in", input);
    std::map<std::string, std::string> gathered;
    std::size_t piece_bytes = 0;
    std::unique_ptr<SmallDisk> large; // mounted over the stick once the pieces are out
    bool changed = true;
    auto take_files_out = [&] {
        for (const auto &[name, bytes] : files_in(dir.file("B"))) {
            if (name.starts_with("hold."))
                continue;
            if (gathered.count(name) == 0 && !name.ends_with(".par2"))
                piece_bytes += bytes.size();
            gathered[name] = bytes;
        }
    };
    // The room the first stick shows, as the program measures it.
    int64_t first_room = -1;
    RunResult split = run_with_prompts(
        dir.path(), {"in", "B/REP", "/F/R1/X"}, "",
        [&](int k) {
            if (k == 1) {
                struct statvfs vfs;
                if (statvfs(dir.file("B").c_str(), &vfs) == 0)
                    first_room = static_cast<int64_t>(vfs.f_bavail * vfs.f_frsize);
                return std::string("k");
            }
            take_files_out();
            if (piece_bytes < input.size())
                changed = stick.change() && changed;
            else if (large == nullptr)
                large = std::make_unique<SmallDisk>(dir.file("B"), 8 << 20);
            else
                changed = large->change(8 << 20) && changed;
            return std::string("k");
        },
        true);
    take_files_out();
    large.reset();
    ASSERT_TRUE(changed);
    EXPECT_EQ(split.err, "");
    ASSERT_EQ(split.status, 0);
    ASSERT_EQ(gathered.count("REP.par2"), 1u);
    ASSERT_EQ(gathered.count("REP.vol0+1.par2"), 1u);
    // The first piece was cut back: it holds less than its disk showed free.
    EXPECT_LT(static_cast<int64_t>(gathered["REP.001"].size()), first_room);
    std::string pieces;
    for (std::size_t k = 1; gathered.count(piece_name("REP", k)) != 0; ++k)
        pieces += gathered[piece_name("REP", k)];
    ASSERT_TRUE(pieces == input);
    TempDir together;
    for (const auto &[name, bytes] : gathered)
        together.write(name, bytes);
    EXPECT_EQ(run_program_in(together.path(), "par2", {"verify", "-q", "-q", "REP.par2"}).status, 0);
    std::remove(together.file("REP.001").c_str());
    EXPECT_EQ(run_program_in(together.path(), "par2", {"repair", "-q", "-q", "REP.par2"}).status, 0);
    EXPECT_TRUE(together.read("REP.001") == gathered["REP.001"]);
}

namespace {

using Stick = std::map<std::string, std::string>;

// Splits `input` with `arguments` onto the tmpfs `disk` at dir/B, a fresh
// stick of sizes[k] (the last size for the rest) at the k-th prompt; the
// sticks' files, one map a stick.
std::vector<Stick> split_onto_sticks(const TempDir &dir, SmallDisk &disk, const std::vector<int64_t> &sizes,
                                     const std::vector<std::string> &arguments)
{
    std::vector<Stick> sticks;
    bool changed = true;
    RunResult split = run_with_prompts(dir.path(), arguments, "", [&](int k) {
        if (k > 1)
            sticks.push_back(files_in(dir.file("B")));
        changed = disk.change(sizes[std::min<std::size_t>(k - 1, sizes.size() - 1)]) && changed;
        return std::string("k");
    });
    sticks.push_back(files_in(dir.file("B")));
    EXPECT_TRUE(changed);
    EXPECT_EQ(split.err, "");
    EXPECT_EQ(split.status, 0);
    return sticks;
}

// Joins with `arguments`, putting in at the k-th prompt the stick order[k-1]
// (from 1; 0 leaves the disk in as it is) and typing keys[k-1] (a key, and
// the answers to what it brings; "k" when there are fewer keys).
RunResult join_from_sticks(const TempDir &dir, SmallDisk &disk, const std::vector<Stick> &sticks,
                           const std::vector<int> &order, const std::vector<std::string> &keys,
                           const std::vector<std::string> &arguments)
{
    bool changed = true;
    RunResult join = run_with_prompts(dir.path(), arguments, "", [&](int k) {
        std::size_t at = static_cast<std::size_t>(k - 1);
        if (at < order.size() && order[at] != 0) {
            changed = disk.change(1 << 20) && changed;
            for (const auto &[name, bytes] : sticks[static_cast<std::size_t>(order[at] - 1)])
                write_file(dir.file("B/" + name), bytes);
        }
        // A join that asks on and on is ended, so the test shows it.
        if (at >= keys.size() && at >= order.size() + 3)
            return std::string("\x1b");
        return at < keys.size() ? keys[at] : std::string("k");
    });
    EXPECT_TRUE(changed);
    return join;
}

// A prompt for `piece` answered with its stick.
std::string read_from_stick(const std::string &piece)
{
    return insert_disk(piece) + ERASE + "Reading " + piece + "\n";
}

// The join's texts and status, and the input whole in "out", which then goes
// for the next case.
void expect_joined(const TempDir &dir, const RunResult &join, const std::string &out, const std::string &err,
                   int status, const std::string &input)
{
    EXPECT_EQ(join.out, out);
    EXPECT_EQ(join.err, err);
    EXPECT_EQ(join.status, status);
    EXPECT_TRUE(dir.exists("out") && dir.read("out") == input) << "the joined file is kept whole";
    std::remove(dir.file("out").c_str());
}

} // namespace

// The join takes the sticks in whatever order they come, wrong ones and one
// left in included: a piece that is not on the disk brings the prompt
// again, and the complete list on the last stick ends the join.
TEST(DiskRuns, TheJoinTakesTheSticksInAnyOrder)
{
    TempDir dir;
    SmallDisk disk(dir.file("B"), 1 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skip_reason();
    std::string input = random_bytes(200000, 51);
    dir.write("in", input);
    std::vector<Stick> sticks =
        split_onto_sticks(dir, disk, {48 << 10, 80 << 10, 40 << 10, 64 << 10}, {"in", "B/REP", "/F/V/X"});
    ASSERT_EQ(sticks.size(), 4u);
    struct OrderCase {
        const char *name;
        std::vector<int> order;
        std::string verify;
    };
    const OrderCase cases[] = {
        {"in order", {1, 2, 3, 4}, "/V"},
        {"the same stick left in", {1, 0, 2, 3, 4}, "/V"},
        {"wrong sticks first", {2, 1, 3, 1, 2, 4, 3, 4}, "/V"},
        {"wrong sticks, unverified", {4, 1, 2, 4, 1, 3, 4}, ""},
    };
    for (const OrderCase &c : cases) {
        SCOPED_TRACE(c.name);
        RunResult join = join_from_sticks(dir, disk, sticks, c.order, {}, {"/J/F/X" + c.verify, "B/REP", "out"});
        // What each prompt brings: the piece, or the prompt again.
        std::string out = BANNER, err;
        std::size_t wanted = 1;
        int in_drive = 0;
        for (int stick : c.order) {
            in_drive = stick == 0 ? in_drive : stick;
            if (static_cast<std::size_t>(in_drive) == wanted) {
                out += read_from_stick(piece_name("B/REP", wanted++));
            } else {
                out += insert_disk(piece_name("B/REP", wanted)) + ERASE;
                err += "splynt: B: " + piece_name("REP", wanted) + " is not on this disk\n";
            }
        }
        ASSERT_EQ(wanted, 5u) << "the order must bring every piece";
        expect_joined(dir, join, out, err, 0, input);
    }
}

// Without lists the join cannot know its last piece: a piece that is not on
// the disk brings the question, and Esc after a piece keeps what is joined.
TEST(DiskRuns, WithoutListsTheUserSaysWhichPieceWasTheLast)
{
    TempDir dir;
    SmallDisk disk(dir.file("B"), 1 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skip_reason();
    std::string input = random_bytes(100000, 52);
    dir.write("in", input);
    std::vector<Stick> sticks = split_onto_sticks(dir, disk, {48 << 10}, {"in", "B/REP", "/F/X"});
    ASSERT_EQ(sticks.size(), 3u);
    const std::string question = "Is B/REP.003 the last piece? (Y/N) ";
    struct EndCase {
        const char *name;
        std::vector<std::string> keys;
        std::string after; // what follows the fourth prompt
        std::string err;
        int status;
    };
    const EndCase cases[] = {
        {"yes", {"k", "k", "k", "ky"}, ERASE + question + "Y\n", "", 0},
        {"no, then yes", {"k", "k", "k", "kn", "ky"},
         ERASE + question + "N\n" + insert_disk("B/REP.004") + ERASE + question + "Y\n", "", 0},
        {"Esc at the prompt", {"k", "k", "k", "\x1b"}, "", USAGE, 1},
    };
    std::string three = BANNER;
    for (std::size_t k = 1; k <= 3; ++k)
        three += read_from_stick(piece_name("B/REP", k));
    for (const EndCase &c : cases) {
        SCOPED_TRACE(c.name);
        RunResult join = join_from_sticks(dir, disk, sticks, {1, 2, 3}, c.keys, {"/J/F/X", "B/REP", "out"});
        expect_joined(dir, join, three + insert_disk("B/REP.004") + c.after, c.err, c.status, input);
    }
}

// Under the disk pause the names wrap past 999 to 000, one disk after
// another, and the join follows them; an output on the disk that is changed
// is refused before anything is written.
TEST(DiskRuns, TheJoinFollowsASeriesPast999AndKeepsItsOutputOffTheStick)
{
    TempDir dir;
    SmallDisk disk(dir.file("B"), 1 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skip_reason();
    std::string input = random_bytes(4000, 53);
    dir.write("in", input);
    std::vector<Stick> sticks = split_onto_sticks(dir, disk, {1 << 20}, {"in", "B/REP.998", "/F/S1/V/X"});
    ASSERT_EQ(sticks.size(), 4u);
    ASSERT_EQ(sticks[2].count("REP.000"), 1u);
    RunResult join = join_from_sticks(dir, disk, sticks, {1, 2, 3, 4}, {}, {"/J/F/V/X", "B/REP.998", "out"});
    std::string out = BANNER;
    for (std::size_t k : {998, 999, 1000, 1001})
        out += read_from_stick(piece_name("B/REP", k));
    expect_joined(dir, join, out, "", 0, input);

    RunResult on_stick = join_from_sticks(dir, disk, sticks, {1}, {}, {"/J/F/V/X", "B/REP.998", "B/out"});
    EXPECT_EQ(on_stick.out, BANNER + insert_disk("B/REP.998") + ERASE);
    EXPECT_EQ(on_stick.err, WRITE_ERROR + reason("B/out", "the output is on the disk that is changed at each pause"));
    EXPECT_EQ(on_stick.status, 1);
}

// /R under the disk pause: the pieces fit to disks of different sizes, then
// the index and each recovery file come with a prompt of their own; a disk
// without room for a recovery file brings the prompt again. The pieces are
// read again from the input (or, with one recovery slice as large as a
// piece, were summed up on the way). par2 then rebuilds from the files
// gathered in one folder.
TEST(DiskRuns, RecoveryFilesComeEachOnADiskOfTheirOwn)
{
    TempDir probe;
    if (run_program_in(probe.path(), "par2", {"--version"}).status != 0)
        GTEST_SKIP() << "par2 is not installed (Debian's par2)";
    struct RecoveryCase {
        const char *name;
        std::string flags;
        bool stream;
        int count;
        const char *slices; // SPLYNT_RECOVERY_SLICES, or nullptr for the default
        // The recovery files: of fewer slices than a piece's eight, so that
        // each is no larger than the largest piece; one slice as large as a
        // piece is a little larger.
        std::vector<std::string> recovery;
    };
    const RecoveryCase cases[] = {
        {"two pieces' worth from the input read again", "/X/F/L/R2", false, 2, nullptr,
         {"vol00+6", "vol06+5", "vol11+5"}},
        {"one piece's worth from the input read again", "/X/F/R1", false, 1, nullptr, {"vol0+4", "vol4+4"}},
        {"one slice summed up on the way", "/X/F/R1", false, 1, "1", {"vol0+1"}},
    };
    for (const RecoveryCase &c : cases) {
        if (c.slices != nullptr)
            setenv("SPLYNT_RECOVERY_SLICES", c.slices, 1);
        else
            unsetenv("SPLYNT_RECOVERY_SLICES");
        TempDir dir;
        SmallDisk disk(dir.file("B"), 64 * 1024);
        if (!disk.mounted())
            GTEST_SKIP() << disk.skip_reason();
        std::string report = text_lines(300000, 43);
        dir.write("REPORT.TXT", report);
        const std::vector<int64_t> piece_disks = {64 * 1024, 128 * 1024, 96 * 1024};
        std::size_t pieces = reference_split(report, piece_disks, c.flags.find('L') != std::string::npos, false,
                                             false, false)
                                 .size();
        std::vector<std::string> names;
        for (std::size_t k = 1; k <= pieces; ++k)
            names.push_back(piece_name("B/REP", k));
        names.push_back("B/REP.par2");
        for (const std::string &recovery : c.recovery)
            names.push_back("B/REP." + recovery + ".par2");
        // The prompt after the index's gets a disk too small for a recovery
        // file, then a large one.
        std::size_t small_prompt = pieces + 2;
        std::map<std::string, std::string> gathered;
        bool mount_failed = false;
        std::vector<std::string> arguments{c.stream ? "-" : "REPORT.TXT", "B/REP", c.flags};
        RunResult result = run_with_prompts(dir.path(), arguments, c.stream ? report : "", [&](int k) {
            for (const auto &[name, bytes] : files_in(dir.file("B")))
                gathered[name] = bytes;
            std::size_t prompt = static_cast<std::size_t>(k);
            int64_t size = prompt <= pieces ? piece_disks[std::min(prompt - 1, piece_disks.size() - 1)]
                                            : (prompt == small_prompt ? 64 * 1024 : 512 * 1024);
            mount_failed = !disk.change(size) || mount_failed;
            return std::string("k");
        });
        ASSERT_FALSE(mount_failed) << c.name;
        for (const auto &[name, bytes] : files_in(dir.file("B")))
            gathered[name] = bytes;
        std::string out = BANNER;
        std::string err;
        for (std::size_t i = 0; i < names.size(); ++i) {
            out += insert_disk(names[i]) + ERASE;
            if (i + 1 == small_prompt) {
                err = "splynt: " + names[i] + ": the disk has room for ";
                out += insert_disk(names[i]) + ERASE;
            }
            out += writing(names[i]);
        }
        EXPECT_EQ(result.status, 0) << c.name << ": " << result.err;
        EXPECT_EQ(result.out, out) << c.name;
        EXPECT_EQ(result.err.substr(0, err.size()), err) << c.name;
        TempDir together;
        for (const auto &[name, bytes] : gathered)
            together.write(name, bytes);
        ASSERT_EQ(gathered.size(), names.size()) << c.name;
        std::size_t largest = 0;
        for (std::size_t k = 1; k <= pieces; ++k)
            largest = std::max(largest, gathered[piece_name("REP", k)].size());
        for (const std::string &recovery : c.recovery)
            EXPECT_EQ(gathered["REP." + recovery + ".par2"].size() <= largest, c.slices == nullptr)
                << c.name << ": " << recovery;
        EXPECT_EQ(run_program_in(together.path(), "par2", {"verify", "-q", "-q", "REP.par2"}).status, 0) << c.name;
        std::remove(together.file("REP.002").c_str());
        if (c.count > 1)
            together.write("REP.001", "damaged");
        EXPECT_EQ(run_program_in(together.path(), "par2", {"repair", "-q", "-q", "REP.par2"}).status, 0) << c.name;
        std::string joined;
        for (std::size_t k = 1; k <= pieces; ++k)
            joined += together.read(piece_name("REP", k));
        EXPECT_TRUE(joined == report) << c.name;
    }
}

// A stream cannot be read again: more than one recovery slice under the
// disk pause is refused before any piece is written.
TEST(DiskRuns, RecoveryFromAStreamUnderThePauseTakesOneSlice)
{
    TempDir dir;
    RunResult result = run_splynt(dir, {"-", dir.file("part"), "/X/F/R2"}, "abc");
    EXPECT_EQ(result.err, WRITE_ERROR + reason(dir.file("part.par2"),
                                               "under the disk pause the recovery slices need an input that can "
                                               "be read again"));
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(dir.files().empty());
}
