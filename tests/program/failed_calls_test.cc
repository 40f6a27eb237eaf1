// Each system call whose result the program checks, made to fail under
// strace: the message, its reason line, the status, and every file left
// (pieces that hold bytes stay; the empty last output and an unfinished
// join go; nothing the user had is touched).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "failed_calls.h"
#include "files_left.h"

namespace {

using Files = std::map<std::string, std::string>;

const std::string EIO_TEXT = "Input/output error";

struct FailureCase {
    const char *name;
    std::vector<std::string> arguments;
    std::vector<FailedCall> failures;
    std::string out;
    std::string err;
    Files files; // every file left in the directory
    std::string keys = "";
    std::string removed = ""; // taken away before the run
};

void expect_files(const TempDir &dir, const Files &expected)
{
    expect_files_left(dir.files(), expected);
}

// The Linux platform moves file bytes in the kernel; the portable one reads
// and writes them all.
const bool KERNEL_ROUTES = std::string(SPLYNT_PLATFORM) == "linux";

bool takes_kernel_route(const FailureCase &c)
{
    for (const FailedCall &failure : c.failures)
        if (failure.call == "splice" || failure.call == "copy_file_range" || failure.call == "sendfile")
            return true;
    return false;
}

// A case of a kernel route runs only where the kernel moves the bytes.
void expect_run(const TempDir &dir, const FailureCase &c)
{
    SCOPED_TRACE(c.name);
    if (takes_kernel_route(c) && !KERNEL_ROUTES)
        return;
    RunResult result = run_splynt_with_failures(dir, c.arguments, c.failures, c.keys);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, c.out);
    expect_files(dir, c.files);
}

std::string reading(const std::string &name)
{
    return "Reading " + name + "\n";
}

} // namespace

TEST(FailedCalls, EveryCheckedCallOfASplitEndsTheRunAndKeepsWhatWasWritten)
{
    if (std::string why = call_failures_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const std::string input = plain_bytes(100000, 35);
    const std::string lines = text_lines(100000, 35);
    const std::string long_text = text_lines(300000, 38);
    const std::size_t first_cut = long_text.rfind('\n', 99999) + 1;
    const std::vector<std::string> split = {"in", "p", "/S30/X"};
    const std::string read_error = READ_ERROR + reason("in", EIO_TEXT);
    // The kernel's routes one after the other: splice refused sends the bytes
    // to copy_file_range, and that refused to sendfile. Where the call fails,
    // a read of the input tells which side it was.
    const FailedCall no_splice = {"splice", "in", 1, "EINVAL"};
    const FailedCall no_copy_range = {"copy_file_range", "in", 1, "EXDEV"};
    const FailedCall probe_fails = {"pread64", "in", 2};
    // The disk pause in the test directory, which is a disk's own or on the
    // disk that holds / (and then asks first).
    const FirstPause first = first_pause_in_test_directory(".");
    const std::string keys = " " + first.key + "   ";
    const FailureCase cases[] = {
        {"the open of the input", split, {{"openat", "in", 1}}, BANNER,
         NOT_FOUND + reason("in", EIO_TEXT) + NO_NAMES + USAGE, {{"in", input}}},
        {"the kind of the input", split, {{"newfstatat", "in", 1}}, BANNER,
         NOT_FOUND + reason("in", EIO_TEXT) + NO_NAMES + USAGE, {{"in", input}}},
        {"the first read of the input", split, {{"pread64", "in", 1}}, BANNER, read_error,
         {{"in", input}}},
        // The one that reads the last block, before the last piece's bytes
        // move: in the kernel, or through the buffer after every piece's.
        {"a later read of the input", split, {{"pread64", "in", KERNEL_ROUTES ? 2 : 5}},
         BANNER + writing_lines("p", 4),
         read_error, input_and_pieces(input, 3)},
        {"the input's length", split, {{"newfstatat", "in", 2}}, BANNER, read_error, {{"in", input}}},
        {"the input's length at the end", split, {{"newfstatat", "in", 4}},
         BANNER + writing_lines("p", 4), read_error, input_and_pieces(input, 4)},
        {"splice from the input", split, {{"splice", "in", 1}}, BANNER + writing("p.001"), read_error,
         {{"in", input}}},
        {"splice into a piece", split, {{"splice", "p.002", 1}}, BANNER + writing_lines("p", 2),
         WRITE_ERROR + reason("p.002", EIO_TEXT), input_and_pieces(input, 1)},
        {"copy_file_range, the piece failing", split, {no_splice, {"copy_file_range", "p.002", 1}},
         BANNER + writing_lines("p", 2), WRITE_ERROR + reason("p.002", EIO_TEXT),
         input_and_pieces(input, 1)},
        {"copy_file_range, the input failing", split,
         {no_splice, {"copy_file_range", "p.002", 1}, probe_fails}, BANNER + writing_lines("p", 2),
         read_error, input_and_pieces(input, 1)},
        {"sendfile, the piece failing", split, {no_splice, no_copy_range, {"sendfile", "p.002", 1}},
         BANNER + writing_lines("p", 2), WRITE_ERROR + reason("p.002", EIO_TEXT),
         input_and_pieces(input, 1)},
        {"sendfile, the input failing", split,
         {no_splice, no_copy_range, {"sendfile", "p.002", 1}, probe_fails},
         BANNER + writing_lines("p", 2), read_error, input_and_pieces(input, 1)},
        // /E writes through the program's buffer: the block read, then the next.
        {"a write to a piece", {"in", "p", "/S50/E/X"}, {{"write", "p.001", 2}},
         BANNER + writing("p.001"), WRITE_ERROR + reason("p.001", EIO_TEXT),
         {{"in", input}, {"p.001", input.substr(0, 31744)}}},
        // A stream's line cut writes the bytes after a read's last line end
        // with the next read's lines, in one call. A file as standard input
        // gives every read as much as it asks, four blocks: the second
        // piece is the first to hold such bytes, after its lines of the
        // first read went out.
        {"a write of held bytes with the next lines", {"-", "p", "/S100/L/X"}, {{"writev", "p.002", 1}},
         BANNER + writing_lines("p", 2), WRITE_ERROR + reason("p.002", EIO_TEXT),
         {{"in", long_text},
          {"p.001", long_text.substr(0, first_cut)},
          {"p.002", long_text.substr(first_cut, long_text.rfind('\n', 4 * 31744 - 1) + 1 - first_cut)}},
         long_text},
        {"the close of a piece", split, {{"close", "p.001", 1}}, BANNER + writing("p.001"),
         WRITE_ERROR + reason("p.001", EIO_TEXT), input_and_pieces(input, 1)},
        {"the create of a piece", split, {{"openat", "p.002", 1}}, BANNER + writing("p.001"),
         WRITE_ERROR + reason("p.002", EIO_TEXT), input_and_pieces(input, 1)},
        // With /L the second piece's last bytes are read again to find its
        // last line end (the first piece's were still in the buffer), after
        // the first piece's bytes where those went through the buffer.
        {"a read of bytes again", {"in", "p", "/S30/L/X"}, {{"pread64", "in", KERNEL_ROUTES ? 2 : 3}},
         BANNER + writing_lines("p", 2), READ_ERROR + reason("in", EIO_TEXT),
         {{"in", lines}, {"p.001", lines.substr(0, lines.rfind('\n', 29999) + 1)}}},
        {"the sync before the disk pause", {"in", "./p", "/F/S30/X"}, {{"fsync", "./p.001", 1}},
         BANNER + insert_disk("./p.001") + first.out + writing("./p.001"),
         first.err + WRITE_ERROR + reason("./p.001", EIO_TEXT), input_and_pieces(input, 1), keys},
        {"the free space of the disk", {"in", "./p", "/F/X"}, {{"fstatfs", "./p.001", 1}},
         BANNER + insert_disk("./p.001") + first.out, first.err + WRITE_ERROR + reason("./p.001", EIO_TEXT),
         {{"in", input}}, keys},
    };
    for (const FailureCase &c : cases) {
        TempDir dir;
        dir.write("in", c.files.at("in"));
        expect_run(dir, c);
    }
}

// Under fit-to-disk a disk that fills before its free space is used ends
// the piece there, cut back to its last line end: a failure to measure the
// piece or to cut it must not leave a piece that ends inside a line.
TEST(FailedCalls, APieceEndedOnAFullDiskEndsTheRunWhenItCannotBeCutBack)
{
    if (std::string why = call_failures_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const std::string input = text_lines(3000000, 36);
    // The second call fills the disk: of the kernel's stage, which moves a
    // megabyte a call, or of the buffer.
    const FailedCall disk_full = {KERNEL_ROUTES ? "splice" : "write", "./p.001", 2, "ENOSPC"};
    std::size_t first_call = KERNEL_ROUTES ? 1 << 20 : 31744;
    const FirstPause first = first_pause_in_test_directory(".");
    // The piece's length was first asked when it was made.
    const FailedCall failures[] = {{"newfstatat", "./p.001", 2}, {"ftruncate", "./p.001", 1}};
    for (const FailedCall &failure : failures) {
        SCOPED_TRACE(failure.call);
        TempDir dir;
        dir.write("in", input);
        RunResult result = run_splynt_with_failures(dir, {"in", "./p", "/F/L/X"}, {disk_full, failure},
                                                    " " + first.key + "   ");
        EXPECT_EQ(result.err, first.err + WRITE_ERROR + reason("./p.001", EIO_TEXT));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, BANNER + insert_disk("./p.001") + first.out + writing("./p.001"));
        expect_files(dir, {{"in", input}, {"p.001", input.substr(0, first_call)}});
    }
}

// The empty last output of a failed run is moved aside, checked and
// deleted; when a step fails it stays under its own name, and nothing
// claims the name was taken by someone else.
TEST(FailedCalls, TheEmptyLastOutputStaysWhereItCannotBeRemoved)
{
    if (std::string why = call_failures_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const std::string input = plain_bytes(100000, 37);
    const FailedCall first_read = {"pread64", "in", 1};
    struct RemovalCase {
        const char *name;
        std::vector<FailedCall> failures;
    };
    const RemovalCase cases[] = {
        {"the move aside", {first_read, {"renameat2", "p.001", 1}}},
        {"the move aside without renameat2",
         {first_read, {"renameat2", "p.001", 1, "EINVAL"}, {"rename", "p.001", 1}}},
        {"the delete", {first_read, {"unlink", ".splynt-removing-*", 1}}},
    };
    for (const RemovalCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("in", input);
        RunResult result = run_splynt_with_failures(dir, {"in", "p", "/S30/X"}, c.failures);
        EXPECT_EQ(result.err, READ_ERROR + reason("in", EIO_TEXT));
        EXPECT_EQ(result.status, 1);
        expect_files(dir, {{"in", input}, {"p.001", ""}});
    }
}

// At the overwrite question yes deletes the file, and no takes away the
// list opened for the declined name. A failed delete ends the run: the file
// is as it was, and a list that stays does not pass for a series.
TEST(FailedCalls, AFailedDeleteAtTheOverwriteQuestionKeepsTheFile)
{
    if (std::string why = call_failures_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    struct DeleteCase {
        const char *name;
        std::string options;
        std::string key;
        std::string shown; // the key as the question shows it
        std::string deleted;
        Files left; // beside the input and the file in the way
    };
    const DeleteCase cases[] = {
        {"yes, the file in the way", "/S30", "y", "Y\n", "p.001", {}},
        {"no, the list of the name declined", "/S30/V", "n", "N\n", "p.sha256",
         {{"p.sha256", "# so far: 0 pieces, 0 bytes\n"}}},
    };
    for (const DeleteCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("in", "0123456789");
        dir.write("p.001", "kept");
        RunResult result = run_splynt_with_failures(dir, {"in", "p", c.options}, {{"unlink", c.deleted, 1}}, c.key);
        EXPECT_EQ(result.err, already_exists("p.001") + WRITE_ERROR + reason(c.deleted, EIO_TEXT));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, BANNER + OVERWRITE_QUESTION + c.shown);
        Files left = c.left;
        left.insert({{"in", "0123456789"}, {"p.001", "kept"}});
        expect_files(dir, left);
    }
}

// The checksum list of /V is kept true while the split runs: its lines go in
// as each piece is closed, under a "so far" line, and under the disk pause
// it goes onto each disk, again from its start, before the disk is taken out.
TEST(FailedCalls, EveryCheckedCallOnTheChecksumListEndsTheRun)
{
    if (std::string why = call_failures_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const std::string input = plain_bytes(100000, 39);
    // The list's lines as a run that nothing fails writes them.
    TempDir model;
    model.write("in", input);
    ASSERT_EQ(run_splynt(model, {"in", "p", "/S30/V/X"}).status, 0);
    const std::string list = model.read("p.sha256");
    const std::string first_line = list.substr(0, list.find('\n') + 1);
    const std::string one_piece = first_line + "# so far: 1 pieces, 30000 bytes\n";
    const std::vector<std::string> split = {"in", "p", "/S30/V/X"};
    const std::vector<std::string> paused = {"in", "./p", "/F/S30/V/X"};
    const FirstPause first = first_pause_in_test_directory(".");
    const std::string keys = " " + first.key + "   ";
    auto with = [&](Files files, const std::string &listed) {
        files["p.sha256"] = listed;
        return files;
    };
    const FailureCase cases[] = {
        {"the create of the list", split, {{"openat", "p.sha256", 1}}, BANNER,
         WRITE_ERROR + reason("p.sha256", EIO_TEXT), {{"in", input}}},
        {"the list's first line", split, {{"pwrite64", "p.sha256", 1}}, BANNER,
         WRITE_ERROR + reason("p.sha256", EIO_TEXT), {{"in", input}}},
        // A list that names no piece goes with the failed run.
        {"the line of a piece", split, {{"pwrite64", "p.sha256", 2}}, BANNER + writing_lines("p", 1),
         WRITE_ERROR + reason("p.sha256", EIO_TEXT), input_and_pieces(input, 1)},
        // The first close is of the list read back to tell it is this run's.
        {"the close of the list", split, {{"close", "p.sha256", 2}}, BANNER + writing_lines("p", 4),
         WRITE_ERROR + reason("p.sha256", EIO_TEXT), with(input_and_pieces(input, 4), list)},
        {"the sync of the list before the disk pause", paused, {{"fsync", "./p.sha256", 1}},
         BANNER + insert_disk("./p.001") + first.out + writing("./p.001"),
         first.err + WRITE_ERROR + reason("./p.sha256", EIO_TEXT), with(input_and_pieces(input, 1), one_piece),
         keys},
        {"the list emptied at the next disk", paused, {{"ftruncate", "./p.sha256", 1}},
         BANNER + insert_disk("./p.001") + first.out + writing("./p.001") + insert_disk("./p.002"),
         first.err + WRITE_ERROR + reason("./p.sha256", EIO_TEXT), with(input_and_pieces(input, 1), one_piece),
         keys},
    };
    for (const FailureCase &c : cases) {
        TempDir dir;
        dir.write("in", input);
        expect_run(dir, c);
    }
}

TEST(FailedCalls, EveryCheckedCallOfAJoinEndsTheRunAndRemovesTheOutput)
{
    if (std::string why = call_failures_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const std::string input = plain_bytes(100000, 38);
    const std::vector<std::string> join = {"/J", "p.001", "out", "/X"};
    const std::vector<std::string> checked_join = {"/J", "p.001", "out", "/V/X"};
    const std::string read_error = READ_ERROR + reason("p.002", EIO_TEXT);
    const std::string write_error = WRITE_ERROR + reason("out", EIO_TEXT);
    const std::string two_read = BANNER + reading("p.001") + reading("p.002");
    const FailedCall no_splice = {"splice", "p.001", 1, "EINVAL"};
    const FailedCall no_copy_range = {"copy_file_range", "p.001", 1, "EXDEV"};
    // Where the kernel refuses every route, the bytes go through the buffer.
    std::vector<FailedCall> no_kernel_route;
    if (KERNEL_ROUTES)
        no_kernel_route = {no_splice, no_copy_range, {"sendfile", "p.001", 1, "EINVAL"}};
    auto through_buffer = [&](const FailedCall &call) {
        std::vector<FailedCall> calls = no_kernel_route;
        calls.push_back(call);
        return calls;
    };
    const FailureCase cases[] = {
        {"the open of the first piece", join, {{"openat", "p.001", 1}}, BANNER,
         NOT_FOUND + reason("p.001", EIO_TEXT) + NO_NAMES + USAGE, {}},
        {"the open of a piece", join, {{"openat", "p.002", 1}}, BANNER + reading("p.001"), read_error, {}},
        {"the kind of a piece", join, {{"newfstatat", "p.002", 2}}, BANNER + reading("p.001"), read_error, {}},
        // Its name, the open's check of its kind, its identity, its length.
        {"the length of a piece", join, {{"newfstatat", "p.002", 4}}, two_read, read_error, {}},
        {"splice from a piece", join, {{"splice", "p.002", 1}}, two_read, read_error, {}},
        {"splice into the output", join, {{"splice", "out", 2}}, two_read, write_error, {}},
        {"copy_file_range, the output failing", join, {no_splice, {"copy_file_range", "out", 2}},
         two_read, write_error, {}},
        {"sendfile, the piece failing", join,
         {no_splice, no_copy_range, {"sendfile", "p.002", 1}, {"pread64", "p.002", 1}}, two_read,
         read_error, {}},
        {"a read of a piece", join, through_buffer({"pread64", "p.002", 1}), two_read, read_error, {}},
        {"a write to the output", checked_join, through_buffer({"write", "out", 1}), BANNER + reading("p.001"),
         write_error, {}},
        // /V reads every piece again beside its copy, to check it.
        {"a read of a piece to check it", checked_join, {{"pread64", "p.002", 1}}, two_read, read_error, {}},
        {"the close of the output", join, {{"close", "out", 1}},
         BANNER + reading("p.001") + reading("p.002") + reading("p.003") + reading("p.004"),
         write_error, {}},
        {"the create of the output", join, {{"openat", "out", 1}}, BANNER, write_error, {}},
        // Without the list the pieces are found by looking for each in turn:
        // a look that fails is no end of the series.
        {"the look at a later piece, without a list", join, {{"newfstatat", "p.002", 1}}, BANNER, read_error, {},
         "", "p.sha256"},
    };
    for (FailureCase c : cases) {
        TempDir dir;
        dir.write("in", input);
        ASSERT_EQ(run_splynt(dir, {"in", "p", "/S30/V/X"}).status, 0);
        if (!c.removed.empty()) {
            ASSERT_EQ(std::remove(dir.file(c.removed).c_str()), 0);
        }
        // The series and its list, as the split left them.
        c.files = dir.files();
        expect_run(dir, c);
    }
}

// A directory on /dev/shm, a file system of its own where the test
// directory is on a disk; empty when there is none.
struct OtherFileSystemDir {
    std::string path;
    explicit OtherFileSystemDir(const TempDir &beside)
    {
        char name[] = "/dev/shm/splynt-test-XXXXXX";
        struct stat here, there;
        if (!mkdtemp(name))
            return;
        path = name;
        if (stat(beside.path().c_str(), &here) != 0 || stat(name, &there) != 0 || here.st_dev == there.st_dev) {
            remove_tree(path);
            path.clear();
        }
    }
    ~OtherFileSystemDir()
    {
        if (!path.empty())
            remove_tree(path);
    }
};

// Under the disk pause the join's output must be off the disk that is
// changed: it is synced before the join ends, and a failed sync or close
// ends the run without it. The pieces are on /dev/shm, the output here.
TEST(FailedCalls, TheJoinsOutputOffTheChangedDiskIsSyncedAndClosedOrRemoved)
{
    if (std::string why = call_failures_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const std::string input = plain_bytes(100000, 40);
    for (const char *call : {"fsync", "close"}) {
        SCOPED_TRACE(call);
        TempDir dir;
        OtherFileSystemDir disk(dir);
        if (disk.path.empty())
            GTEST_SKIP() << "no file system on /dev/shm apart from the test directory's";
        write_file(disk.path + "/in", input);
        ASSERT_EQ(run_program_in(disk.path, SPLYNT_BINARY, {"in", "p", "/S30/V/X"}).status, 0);
        const Files series = files_in(disk.path);
        const std::string base = disk.path + "/p";
        std::string announced;
        for (std::size_t k = 1; k <= 4; ++k)
            announced += insert_disk(piece_name(base, k)) + reading(piece_name(base, k));
        RunResult result =
            run_splynt_with_failures(dir, {"/J/F/V/X", base + ".001", "out"}, {{call, "out", 1}}, "    ");
        EXPECT_EQ(result.err, WRITE_ERROR + reason("out", EIO_TEXT));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, BANNER + announced);
        EXPECT_EQ(listing(dir.files()), "");
        EXPECT_TRUE(files_in(disk.path) == series) << "the pieces were touched";
    }
}

// The recovery files: the pieces read again, and each file made, written
// and closed. What was whole before the failure stays.
TEST(FailedCalls, EveryCheckedCallOfTheRecoveryFilesEndsTheRun)
{
    if (std::string why = call_failures_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    // One slice a piece: /R1's slice is then summed up on the way, and each
    // file holds one packet of slices.
    setenv("SPLYNT_RECOVERY_SLICES", "1", 1);
    const std::string input = plain_bytes(100000, 36);
    // With /E the pieces are read again (no cut is foretold); /R1 sums its
    // slice on the way.
    const std::vector<std::string> again = {"in", "p", "/S30/E/R2/X"};
    const std::vector<std::string> on_the_way = {"in", "p", "/S30/R1/X"};
    TempDir whole;
    whole.write("in", input);
    ASSERT_EQ(run_splynt(whole, again).status, 0);
    const std::string index = whole.read("p.par2");
    const std::string pieces_written = BANNER + writing_lines("p", 4);
    Files with_index = input_and_pieces(input, 4);
    with_index["p.par2"] = index;
    Files with_first_file = with_index;
    with_first_file["p.vol0+1.par2"] = whole.read("p.vol0+1.par2");
    const FailureCase cases[] = {
        {"the open of a piece again", again, {{"openat", "p.001", 2}}, pieces_written,
         READ_ERROR + reason("p.001", EIO_TEXT), input_and_pieces(input, 4)},
        {"a read of a piece again", again, {{"pread64", "p.003", 1}}, pieces_written,
         READ_ERROR + reason("p.003", EIO_TEXT), input_and_pieces(input, 4)},
        {"the create of the index", again, {{"openat", "p.par2", 1}}, pieces_written,
         WRITE_ERROR + reason("p.par2", EIO_TEXT), input_and_pieces(input, 4)},
        {"the close of the index", again, {{"close", "p.par2", 1}}, pieces_written + writing("p.par2"),
         WRITE_ERROR + reason("p.par2", EIO_TEXT), with_index},
        {"a write to a recovery file", again, {{"write", "p.vol1+1.par2", 1}},
         pieces_written + writing("p.par2") + writing("p.vol0+1.par2") + writing("p.vol1+1.par2"),
         WRITE_ERROR + reason("p.vol1+1.par2", EIO_TEXT), with_first_file},
        {"a write to the recovery file summed on the way", on_the_way, {{"write", "p.vol0+1.par2", 1}},
         pieces_written + writing("p.par2") + writing("p.vol0+1.par2"),
         WRITE_ERROR + reason("p.vol0+1.par2", EIO_TEXT), with_index},
        // A header goes last, once its hash is made beside the writing.
        {"the header of a recovery file", again, {{"pwrite64", "p.vol1+1.par2", 1}},
         pieces_written + writing("p.par2") + writing("p.vol0+1.par2") + writing("p.vol1+1.par2"),
         WRITE_ERROR + reason("p.vol1+1.par2", EIO_TEXT), with_first_file},
        {"the header of the recovery file summed on the way", on_the_way, {{"pwrite64", "p.vol0+1.par2", 1}},
         pieces_written + writing("p.par2") + writing("p.vol0+1.par2"),
         WRITE_ERROR + reason("p.vol0+1.par2", EIO_TEXT), with_index},
    };
    for (const FailureCase &c : cases) {
        TempDir dir;
        dir.write("in", input);
        expect_run(dir, c);
    }
}

// Slices larger than the memory go to the files a stretch at a time, all
// files open, their headers last: whatever fails on the way, the recovery
// files not yet whole go, so none is left with its header still zero.
TEST(FailedCalls, RecoveryFilesWrittenInStretchesGoWhenTheirWritingFails)
{
    if (std::string why = call_failures_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    // 40 KiB for two slices of 30000 bytes, one a piece: two stretches of each.
    setenv("SPLYNT_RECOVERY_MEMORY", "40K", 1);
    setenv("SPLYNT_RECOVERY_SLICES", "1", 1);
    const std::string input = plain_bytes(100000, 36);
    const std::vector<std::string> arguments = {"in", "p", "/S30/E/R2/X"};
    TempDir whole;
    whole.write("in", input);
    ASSERT_EQ(run_splynt(whole, arguments).status, 0);
    const std::string pieces_written = BANNER + writing_lines("p", 4);
    const std::string all_opened =
        pieces_written + writing("p.par2") + writing("p.vol0+1.par2") + writing("p.vol1+1.par2");
    Files index_and_first = input_and_pieces(input, 4);
    index_and_first["p.par2"] = whole.read("p.par2");
    index_and_first["p.vol0+1.par2"] = whole.read("p.vol0+1.par2");
    const FailureCase cases[] = {
        {"the create of the second recovery file", arguments, {{"openat", "p.vol1+1.par2", 1}},
         pieces_written + writing("p.par2") + writing("p.vol0+1.par2"),
         WRITE_ERROR + reason("p.vol1+1.par2", EIO_TEXT), input_and_pieces(input, 4)},
        // Its zero header went first; the first stretch follows.
        {"a stretch of a slice", arguments, {{"write", "p.vol0+1.par2", 2}}, all_opened,
         WRITE_ERROR + reason("p.vol0+1.par2", EIO_TEXT), input_and_pieces(input, 4)},
        // A piece's start for the set's order, its checksums, then its stretches.
        {"a read of a piece for the second stretch", arguments, {{"pread64", "p.001", 4}}, all_opened,
         READ_ERROR + reason("p.001", EIO_TEXT), input_and_pieces(input, 4)},
        {"a read of a piece for its checksums", arguments, {{"pread64", "p.002", 2}}, all_opened,
         READ_ERROR + reason("p.002", EIO_TEXT), input_and_pieces(input, 4)},
        {"the first header", arguments, {{"pwrite64", "p.vol0+1.par2", 1}}, all_opened,
         WRITE_ERROR + reason("p.vol0+1.par2", EIO_TEXT), [&] {
             Files files = input_and_pieces(input, 4);
             files["p.par2"] = whole.read("p.par2");
             return files;
         }()},
        // The first file is whole by then, and stays.
        {"the second header", arguments, {{"pwrite64", "p.vol1+1.par2", 1}}, all_opened,
         WRITE_ERROR + reason("p.vol1+1.par2", EIO_TEXT), index_and_first},
    };
    for (const FailureCase &c : cases) {
        TempDir dir;
        dir.write("in", input);
        expect_run(dir, c);
    }
}

// A signal while the recovery files are written, sent as a write or a
// header begins: the files not yet whole go, however many are open, and
// those finished before stay byte for byte beside the pieces. The run ends
// by the signal, with nothing on standard error.
TEST(FailedCalls, ASignalWhileTheRecoveryFilesAreWrittenLeavesOnlyTheWholeOnes)
{
    if (std::string why = call_failures_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    // One slice a piece: one packet of slices a file, /R1's summed on the way.
    setenv("SPLYNT_RECOVERY_SLICES", "1", 1);
    const std::string input = plain_bytes(100000, 36);
    const std::vector<std::string> again = {"in", "p", "/S30/E/R2/X"};
    const std::vector<std::string> on_the_way = {"in", "p", "/S30/R1/X"};
    const std::vector<std::string> both = {"p.par2", "p.vol0+1.par2", "p.vol1+1.par2"};
    struct SignalCase {
        const char *name;
        const char *memory; // SPLYNT_RECOVERY_MEMORY; 40 KiB gives two stretches a slice
        std::vector<std::string> arguments;
        FailedCall at;
        int signal;
        std::vector<std::string> opened; // the recovery files announced
        std::vector<std::string> kept;   // those of them left whole
    };
    const SignalCase cases[] = {
        {"a stretch, every file open", "40K", again, {"write", "p.vol0+1.par2", 3, "SIGTERM"}, SIGTERM, both, {}},
        {"the first header", "40K", again, {"pwrite64", "p.vol0+1.par2", 1, "SIGINT"}, SIGINT, both, {"p.par2"}},
        {"the second header", "40K", again, {"pwrite64", "p.vol1+1.par2", 1, "SIGHUP"}, SIGHUP, both,
         {"p.par2", "p.vol0+1.par2"}},
        {"a slice whole in memory", nullptr, again, {"write", "p.vol1+1.par2", 2, "SIGTERM"}, SIGTERM, both,
         {"p.par2", "p.vol0+1.par2"}},
        {"the slice summed on the way", nullptr, on_the_way, {"write", "p.vol0+1.par2", 2, "SIGINT"}, SIGINT,
         {"p.par2", "p.vol0+1.par2"}, {"p.par2"}},
    };
    for (const SignalCase &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.memory)
            setenv("SPLYNT_RECOVERY_MEMORY", c.memory, 1);
        else
            unsetenv("SPLYNT_RECOVERY_MEMORY");
        TempDir whole, dir;
        whole.write("in", input);
        ASSERT_EQ(run_splynt(whole, c.arguments).status, 0);
        dir.write("in", input);
        RunResult result = run_splynt_with_failures(dir, c.arguments, {c.at});
        EXPECT_EQ(result.status, 128 + c.signal);
        EXPECT_EQ(result.err, "");
        std::string out = BANNER + writing_lines("p", 4);
        for (const std::string &name : c.opened)
            out += writing(name);
        EXPECT_EQ(result.out, out);
        Files files = input_and_pieces(input, 4);
        for (const std::string &name : c.kept)
            files[name] = whole.read(name);
        expect_files(dir, files);
    }
    unsetenv("SPLYNT_RECOVERY_MEMORY");
}
