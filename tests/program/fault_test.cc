// What the program leaves behind when the disk, the file system or the input
// fails under it: the message, the status, and every byte on disk.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "pipe_run.h"
#include "reference_split.h"
#include "run_splynt.h"
#include "small_disk.h"

static long long file_size(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

struct DiskFullCase {
    const char *name;
    int64_t disk_size;
    bool input_on_disk;       // the input shares the small disk (copy_file_range), else sendfile
    std::size_t input_length;
    const char *size_option;
    std::size_t piece_size;
    std::size_t failing_piece; // the piece during which the disk fills, from 1
};

TEST(Faults, DiskFillingDuringAPieceEndsWithErrorNineAndKeepsEveryEarlierPiece)
{
    const DiskFullCase cases[] = {
        // 16 pages: 13 for the first piece, 3 left for the second.
        {"input elsewhere", 64 * 1024, false, 200000, "/S50", 50000, 2},
        // 40 pages: 25 for the input, 8 for the first piece, 7 left.
        {"input on the same disk", 160 * 1024, true, 100000, "/S30", 30000, 2},
        {"first piece already", 16 * 1024, false, 50000, "/S30", 30000, 1},
    };
    for (const DiskFullCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        SmallDisk disk(dir.file("disk"), c.disk_size);
        if (!disk.mounted())
            GTEST_SKIP() << disk.skip_reason();
        std::string input = random_bytes(c.input_length, 7);
        std::string in_name = c.input_on_disk ? "disk/in" : "in";
        dir.write(in_name, input);
        RunResult result = run_splynt(dir, {in_name, "disk/p", std::string(c.size_option) + "/X"});
        EXPECT_EQ(result.err, WRITE_ERROR + reason(piece_name("disk/p", c.failing_piece),
                                                   "No space left on device"));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, BANNER + writing_lines("disk/p", c.failing_piece));
        for (std::size_t k = 1; k < c.failing_piece; ++k)
            EXPECT_EQ(dir.read(piece_name("disk/p", k)),
                      input.substr((k - 1) * c.piece_size, c.piece_size));
        std::string partial = dir.read(piece_name("disk/p", c.failing_piece));
        EXPECT_LT(partial.size(), c.piece_size);
        EXPECT_EQ(partial, input.substr((c.failing_piece - 1) * c.piece_size, partial.size()));
        EXPECT_FALSE(dir.exists(piece_name("disk/p", c.failing_piece + 1)));
        EXPECT_EQ(dir.read(in_name), input);
    }
}

TEST(Faults, FileSizeLimitMidPieceIsErrorNineAndNoSignal)
{
    // The kernel's own copy, and the program's buffer, which /E goes through.
    const char *options[] = {"/S50/X", "/S50/E/X"};
    for (const char *option : options) {
        SCOPED_TRACE(option);
        TempDir dir;
        std::string input = text_lines(120000, 3); // no end-of-file mark in it
        dir.write("in", input);
        ChildLimits limits;
        limits.file_size = 40000;
        limits.timeout_seconds = 20;
        RunResult result = run_splynt_limited(dir, {"in", "p", option}, "", limits);
        EXPECT_EQ(result.status, 1) << "128 + 25 would be SIGXFSZ";
        EXPECT_EQ(result.err, WRITE_ERROR + reason("p.001", "File too large"));
        EXPECT_EQ(result.out, BANNER + writing("p.001"));
        EXPECT_EQ(dir.read("p.001"), input.substr(0, 40000));
        EXPECT_FALSE(dir.exists("p.002"));
        EXPECT_EQ(dir.read("in"), input);
    }
}

// What happens to the output directory while the program waits for the
// second disk.
struct GoneCase {
    const char *name;
    void (*act)(const TempDir &dir);
};

TEST(Faults, OutputDirectoryGoneBetweenPiecesAsksForTheDiskAgain)
{
    const GoneCase cases[] = {
        {"renamed away", [](const TempDir &dir) {
             ASSERT_EQ(rename(dir.file("d").c_str(), dir.file("kept").c_str()), 0);
         }},
        {"replaced by a file", [](const TempDir &dir) {
             ASSERT_EQ(rename(dir.file("d").c_str(), dir.file("kept").c_str()), 0);
             dir.write("d", "not a directory");
         }},
    };
    for (const GoneCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // On a disk of its own the folder would be made on the next disk.
        if (!on_root_disk(dir.path()))
            GTEST_SKIP() << "the test directory is not on the disk that holds /";
        FirstPause first = first_pause_in(dir.path(), "d");
        std::string input = text_lines(70000, 5);
        dir.write("in", input);
        mkdir(dir.file("d").c_str(), 0755);
        // /S after /F keeps the pause but fixes the size.
        PipeRun run(dir, {"in", "d/p", "/F/S30/X"});
        run.type(" " + first.key);
        ASSERT_TRUE(wait_until([&] { return dir.exists("d/p.001"); }));
        c.act(dir);
        run.type(" ");
        ASSERT_TRUE(run.wait_for(insert_disk("d/p.002") + insert_disk("d/p.002")));
        run.type("\x1b");
        RunResult result = run.finish();
        EXPECT_EQ(result.err, first.err + no_disk("d") + USAGE);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, BANNER + insert_disk("d/p.001") + first.out + writing("d/p.001") +
                                  insert_disk("d/p.002") + insert_disk("d/p.002"));
        EXPECT_EQ(dir.read("kept/p.001"), input.substr(0, 30000));
        EXPECT_FALSE(dir.exists("kept/p.002"));
        EXPECT_EQ(dir.read("in"), input);
    }
}

// A batch run on an input that cannot be opened as a file: error 4 at once.
static void expect_input_not_found(const TempDir &dir, const std::string &why)
{
    ChildLimits limits;
    limits.timeout_seconds = 10;
    RunResult result = run_splynt_limited(dir, {"in", "out", "/S1/X"}, "", limits);
    EXPECT_EQ(result.status, 1) << "128 + 9 means it waited and was killed";
    EXPECT_EQ(result.err, NOT_FOUND + reason("in", why) + NO_NAMES + USAGE);
    EXPECT_EQ(result.out, BANNER);
    // The first output is made before the checks, and removed again with them.
    EXPECT_FALSE(dir.exists("out.001"));
}

TEST(Faults, InputThatIsNoFileIsErrorFourWithoutWaiting)
{
    struct {
        const char *name;
        int (*make)(const char *path);
    } const cases[] = {
        {"a directory", [](const char *path) { return mkdir(path, 0755); }},
        {"a named pipe without a writer", [](const char *path) { return mkfifo(path, 0644); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_EQ(c.make(dir.file("in").c_str()), 0);
        expect_input_not_found(dir, "not a regular file or block device");
        EXPECT_EQ(dir.files().size(), 0u);
    }
}

TEST(Faults, InputWithoutReadPermissionIsErrorFour)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads any file; a read the kernel refuses is tested below";
    TempDir dir;
    dir.write("in", "secret");
    chmod(dir.file("in").c_str(), 0);
    expect_input_not_found(dir, "Permission denied");
    chmod(dir.file("in").c_str(), 0644);
    EXPECT_EQ(dir.read("in"), "secret");
}

// A regular file with a length whose every read fails: the kernel answers
// EINVAL for the link speed of the loopback device. The first read comes
// before the first announcement, so no "Writing" line promises a piece.
static const char REFUSED_INPUT[] = "/sys/class/net/lo/speed";

static bool kernel_refuses_to_read(const char *path)
{
    int fd = open(path, O_RDONLY);
    if (fd < 0)
        return false;
    char byte;
    bool refused = read(fd, &byte, 1) < 0 && lseek(fd, 0, SEEK_END) > 0;
    close(fd);
    return refused;
}

TEST(Faults, InputThatCannotBeReadShowsNoWritingLineAndLeavesNoPiece)
{
    if (!kernel_refuses_to_read(REFUSED_INPUT))
        GTEST_SKIP() << REFUSED_INPUT << " is missing or readable here";
    // Every path that reads: a plain cut, a boundary search, the mark search
    // and the trailing-run check.
    const char *options[] = {"/S1/X", "/S1/L/X", "/S9/E/X", "/S9/D/X"};
    for (const char *option : options) {
        SCOPED_TRACE(option);
        TempDir dir;
        RunResult result = run_splynt(dir, {REFUSED_INPUT, "p", option});
        EXPECT_EQ(result.err, READ_ERROR + reason(REFUSED_INPUT, "Invalid argument"));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, BANNER);
        EXPECT_EQ(dir.files(), (std::map<std::string, std::string>{}));
    }
}

struct ShrinkCase {
    const char *flags;
    bool cut_at_line, stop_at_eof;
    long long shrunk_length;
};

TEST(Faults, InputShrinkingBetweenPiecesIsErrorReadingInput)
{
    // Bytes that vanished cannot be in the pieces, and success would hide that.
    const ShrinkCase cases[] = {
        {"", false, false, 40000},
        {"", false, false, 0},
        {"/L", true, false, 45000},
        {"/E", false, true, 40000},
    };
    for (const ShrinkCase &c : cases) {
        SCOPED_TRACE(std::string(c.flags) + " to " + std::to_string(c.shrunk_length));
        TempDir dir;
        std::string input = text_lines(100000, 9);
        dir.write("in", input);
        mkdir(dir.file("d").c_str(), 0755);
        std::vector<std::string> pieces =
            reference_split(input, 30000, c.cut_at_line, false, c.stop_at_eof, false);
        FirstPause first = first_pause_in(dir.path(), "d");
        PipeRun run(dir, {"in", "d/p", std::string("/F/S30/X") + c.flags});
        run.type(" " + first.key);
        // Once the first piece is whole the program has read all it needs of it.
        ASSERT_TRUE(wait_until([&] {
            return file_size(dir.file("d/p.001")) == static_cast<long long>(pieces[0].size());
        }));
        ASSERT_EQ(truncate(dir.file("in").c_str(), c.shrunk_length), 0);
        run.type(" ");
        RunResult result = run.finish();
        EXPECT_EQ(result.err, first.err + READ_ERROR);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, BANNER + insert_disk("d/p.001") + first.out + writing("d/p.001") +
                                  insert_disk("d/p.002") + writing("d/p.002"));
        EXPECT_EQ(dir.read("d/p.001"), pieces[0]);
        std::string partial = dir.read("d/p.002");
        EXPECT_LT(partial.size(), pieces[1].size());
        EXPECT_EQ(partial, pieces[1].substr(0, partial.size()));
        EXPECT_FALSE(dir.exists("d/p.003"));
        EXPECT_EQ(dir.read("in"), input.substr(0, static_cast<std::size_t>(c.shrunk_length)));
    }
}

// Pseudo-files say they hold 0 or 4096 bytes whatever they hold; one that
// said 0 used to give an empty piece and status 0.
TEST(Faults, PseudoFilesAreReadForWhatTheyHold)
{
    struct PseudoCase {
        const char *path;
        const char *option;
    };
    const PseudoCase cases[] = {
        {"/proc/sys/kernel/hostname", "/N1/X"},
        {"/proc/sys/kernel/hostname", "/N3/X"},
        {"/proc/sys/kernel/hostname", "/S1/X"},
        {"/sys/class/net/lo/address", "/N2/X"},
        {"/sys/class/net/lo/address", "/S.007/X"},
    };
    for (const PseudoCase &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.option);
        std::string content = read_file(c.path);
        if (content.empty())
            GTEST_SKIP() << c.path << " is missing or empty here";
        TempDir dir;
        RunResult result = run_splynt(dir, {c.path, "h", c.option});
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        std::size_t size = std::string(c.option) == "/S.007/X" ? 7 : content.size();
        std::map<std::string, std::string> expected = pieces_of_size("h", content, size);
        EXPECT_EQ(dir.files(), expected);
        EXPECT_EQ(result.out, BANNER + writing_lines("h", expected.size()));
    }
}

// An input that grew while it was split used to be cut at the length it had
// at the start; bytes appended before the read that reaches them are taken.
TEST(Faults, InputGrowingDuringTheSplitIsReadToItsEnd)
{
    TempDir dir;
    std::string first = text_lines(70000, 11), more = text_lines(50000, 12);
    dir.write("in", first);
    mkdir(dir.file("d").c_str(), 0755);
    // /S after /F keeps the pause, so the test appends while the program waits.
    FirstPause pause = first_pause_in(dir.path(), "d");
    PipeRun run(dir, {"in", "d/p", "/F/S30/X"});
    run.type(" " + pause.key);
    ASSERT_TRUE(wait_until([&] { return file_size(dir.file("d/p.001")) == 30000; }));
    {
        std::ofstream append(dir.file("in"), std::ios::binary | std::ios::app);
        append << more;
    }
    run.type("   ");
    RunResult result = run.finish();
    std::string whole = first + more;
    EXPECT_EQ(result.err, pause.err);
    EXPECT_EQ(result.status, 0);
    std::string expected_out = BANNER;
    std::string joined;
    for (std::size_t k = 1; k <= 4; ++k) {
        std::string name = piece_name("d/p", k);
        expected_out += insert_disk(name) + (k == 1 ? pause.out : "") + writing(name);
        EXPECT_EQ(dir.read(name), whole.substr((k - 1) * 30000, 30000)) << name;
        joined += dir.read(name);
    }
    EXPECT_EQ(result.out, expected_out);
    EXPECT_EQ(joined, whole);
    EXPECT_FALSE(dir.exists("d/p.005"));
}
