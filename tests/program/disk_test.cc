// Runs that need real, small disks: tmpfs file systems mounted for the test
// (so they need root). A disk is the file system that holds the output's
// directory; changing the disk is mounting a fresh one there at the prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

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
// next pause the first name is free again and nothing is asked.
TEST(DiskRuns, WrappedNameIsFreeAgainOnAChangedDisk)
{
    TempDir dir;
    SmallDisk disk(dir.file("B"), 4 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skip_reason();
    std::string input = random_bytes(1003);
    dir.write("in", input);
    bool changed = true;
    // /S after /F keeps the pause and makes one-byte pieces.
    RunResult result = run_with_prompts(dir.path(), {"in", "B/p", "/F/S.001/X"}, "", [&](int prompt) {
        if (prompt == 1001)
            changed = disk.change(4 << 20);
        return std::string(" ");
    });
    ASSERT_TRUE(changed);
    std::string out = BANNER;
    for (int k = 1; k <= 1003; ++k)
        out += insert_disk(piece_name("B/p", k % 1000)) + ERASE + writing(piece_name("B/p", k % 1000));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, out);
    std::map<std::string, std::string> expected = {
        {"p.001", input.substr(1000, 1)}, {"p.002", input.substr(1001, 1)}, {"p.003", input.substr(1002, 1)}};
    EXPECT_EQ(files_in(dir.file("B")), expected);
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

// With /V every disk gets the checksum list of the pieces so far, and room
// is left for it; the join then takes the disks back one by one, reading
// the list on each, and ends when the disk after the last piece holds none.
TEST(DiskRuns, EveryDiskGetsItsListAndTheJoinTakesTheDisksBack)
{
    TempDir dir;
    const int64_t disk_bytes = 64 * 1024;
    SmallDisk disk(dir.file("B"), disk_bytes);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skip_reason();
    std::string input = random_bytes(150000, 17);
    dir.write("in", input);
    std::vector<std::map<std::string, std::string>> sticks;
    std::vector<std::string> checks;
    bool changed = true;
    auto take_stick_out = [&]() {
        RunResult check = run_program_in(dir.file("B"), "sha256sum", {"--strict", "--ignore-missing", "-c", "REP.sha256"});
        checks.push_back(check.status == 0 ? "" : check.out + check.err);
        sticks.push_back(files_in(dir.file("B")));
    };
    RunResult split = run_with_prompts(dir.path(), {"in", "B/REP", "/F/V/X"}, "", [&](int k) {
        if (k > 1)
            take_stick_out();
        changed = disk.change(disk_bytes) && changed;
        return std::string("k");
    });
    take_stick_out();
    ASSERT_TRUE(changed);
    EXPECT_EQ(split.err, "");
    ASSERT_EQ(split.status, 0);
    ASSERT_GE(sticks.size(), 3u);
    std::string pieces;
    for (std::size_t k = 0; k < sticks.size(); ++k) {
        std::string name = piece_name("REP", k + 1);
        EXPECT_EQ(sticks[k].size(), 2u) << "disk " << k + 1;
        EXPECT_EQ(checks[k], "") << "disk " << k + 1;
        // The list of every piece so far: one line more on each disk.
        std::string list = sticks[k]["REP.sha256"];
        EXPECT_EQ(static_cast<std::size_t>(std::count(list.begin(), list.end(), '\n')), k + 1);
        EXPECT_NE(list.find("  " + name + "\n"), std::string::npos) << "disk " << k + 1;
        pieces += sticks[k][name];
    }
    EXPECT_TRUE(pieces == input);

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
        std::size_t last = c.damaged_disk != 0 ? c.damaged_disk : sticks.size() + 1;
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

// /R under the disk pause: the pieces fit to disks of different sizes, then
// the index and each recovery file come with a prompt of their own; a disk
// without room for a recovery file brings the prompt again. The pieces are
// read again from the input (or, with one recovery slice, were summed up
// on the way). par2 then rebuilds from the files gathered in one folder.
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
    };
    const RecoveryCase cases[] = {
        {"two slices from the input read again", "/X/F/L/R2", false, 2},
        {"one slice summed up on the way", "/X/F/R1", false, 1},
    };
    for (const RecoveryCase &c : cases) {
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
        for (int e = 0; e < c.count; ++e)
            names.push_back("B/REP.vol" + std::to_string(e) + "+1.par2");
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
