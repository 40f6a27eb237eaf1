// /R: the recovery files beside the pieces, which Debian's par2 verifies,
// and with which it rebuilds up to the count of lost or damaged pieces.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "files_left.h"
#include "pipe_run.h"
#include "run_splynt.h"

namespace {

const std::string RECOVERY_COUNT_ERROR = "Error in number of recovery pieces\a\n";

bool have_par2()
{
    TempDir dir;
    return run_program_in(dir.path(), "par2", {"--version"}).status == 0;
}

int par2(const TempDir &dir, const std::string &verb, const std::string &index = "part.par2")
{
    return run_program_in(dir.path(), "par2", {verb, "-q", "-q", index}).status;
}

// The slices a piece the program takes unless told otherwise.
constexpr int SLICES_A_PIECE = 8;

// The name of the recovery file `number` (from 0) of `count`, each with
// `slices` recovery slices: the first exponent padded to the width of
// their number, as par2 names them.
std::string recovery_name(const std::string &base, int number, int count, int slices = SLICES_A_PIECE)
{
    std::string first = std::to_string(number * slices);
    first.insert(0, std::to_string(count * slices).size() - first.size(), '0');
    return base + ".vol" + first + "+" + std::to_string(slices) + ".par2";
}

// "Writing" for the index and for each of `count` recovery files.
std::string recovery_writing_lines(const std::string &base, int count, int slices = SLICES_A_PIECE)
{
    std::string lines = writing(base + ".par2");
    for (int number = 0; number < count; ++number)
        lines += writing(recovery_name(base, number, count, slices));
    return lines;
}

// Loses the first piece, damages the next count - 1 in their middle (one
// grows by a byte too), and has par2 repair them; then loses count + 1,
// which par2 must refuse.
void lose_and_repair(const TempDir &dir, const std::map<std::string, std::string> &pieces, int count,
                     const std::string &label)
{
    std::vector<std::string> names;
    for (const auto &[name, bytes] : pieces)
        names.push_back(name);
    std::remove(dir.file(names[0]).c_str());
    for (int i = 1; i < count && i < static_cast<int>(names.size()); ++i) {
        std::string damaged = pieces.at(names[static_cast<std::size_t>(i)]);
        damaged[damaged.size() / 2] ^= 0x01;
        dir.write(names[static_cast<std::size_t>(i)], i == 1 ? damaged + "!" : damaged);
    }
    EXPECT_EQ(par2(dir, "repair"), 0) << label;
    for (const auto &[name, bytes] : pieces)
        EXPECT_TRUE(dir.read(name) == bytes) << label << ": " << name << " is not rebuilt";
    if (count >= static_cast<int>(names.size()))
        return;
    for (int i = 0; i <= count; ++i)
        std::remove(dir.file(names[static_cast<std::size_t>(i)]).c_str());
    EXPECT_NE(par2(dir, "repair"), 0) << label << ": " << count + 1 << " lost pieces";
}

class Recovery : public ::testing::Test {
  protected:
    void SetUp() override
    {
        if (!have_par2())
            GTEST_SKIP() << "par2 is not installed (Debian's par2)";
    }
};

TEST_F(Recovery, ParTwoVerifiesEverySeriesAndRebuildsUpToTheCount)
{
    struct Case {
        const char *label;
        std::size_t length;
        std::vector<std::string> options;
        std::size_t pieces;
    };
    const Case cases[] = {
        {"sizes that divide evenly", 300000, {"/S100", "/R1"}, 3},
        {"a short last piece", 250001, {"/S100", "/R2"}, 3},
        {"one piece", 5000, {"/S100", "/R3"}, 1},
        {"many pieces", 200000, {"/S10/R3"}, 20},
        {"a number of files", 100003, {"/N7", "/r2"}, 7},
        {"pieces cut at line ends", 100000, {"/S9/L", "/R3"}, 12},
    };
    for (const Case &c : cases) {
        TempDir dir;
        std::string input = text_lines(c.length, 61);
        dir.write("data.bin", input);
        std::vector<std::string> arguments{"data.bin", "part", "/X"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        RunResult run = run_splynt(dir, arguments);
        int count = c.options.back().back() - '0';
        EXPECT_EQ(run.out, BANNER + writing_lines("part", c.pieces) + recovery_writing_lines("part", count))
            << c.label;
        EXPECT_EQ(run.err, "") << c.label;
        EXPECT_EQ(run.status, 0) << c.label;
        std::map<std::string, std::string> pieces;
        std::string joined;
        for (std::size_t k = 1; k <= c.pieces; ++k) {
            pieces[piece_name("part", k)] = dir.read(piece_name("part", k));
            joined += pieces[piece_name("part", k)];
        }
        ASSERT_EQ(joined, input) << c.label;
        EXPECT_EQ(par2(dir, "verify"), 0) << c.label;
        lose_and_repair(dir, pieces, count, c.label);
    }
}

// One recovery slice is summed up while the pieces are written; more, or
// a slice larger than the memory, are made from the pieces read again:
// every way gives the same files.
TEST_F(Recovery, StandardInputAndASmallMemoryMakeTheSameFiles)
{
    std::string input = random_bytes(350000, 62);
    for (const std::string count : {"1", "3"}) {
        std::string options = "/S100/R" + count + "/X";
        TempDir whole;
        whole.write("data.bin", input);
        ASSERT_EQ(run_splynt(whole, {"data.bin", "part", options}).status, 0);
        std::map<std::string, std::string> expected = whole.files();
        expected.erase("data.bin");
        for (const std::string memory : {"10K", "256MiB"}) {
            TempDir piped;
            ChildLimits limits;
            limits.input_through_pipe = true;
            RunResult run = run_program_limited(
                piped.path(), "env", {"SPLYNT_RECOVERY_MEMORY=" + memory, SPLYNT_BINARY, "-", "part", options},
                input, limits);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(piped.files() == expected) << options << " in " << memory;
        }
        TempDir small;
        small.write("data.bin", input);
        RunResult run = run_program_in(small.path(), "env",
                                       {"SPLYNT_RECOVERY_MEMORY=10K", SPLYNT_BINARY, "data.bin", "part", options});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(small.files() == whole.files()) << options << " in 10K";
        lose_and_repair(small, pieces_of_size("part", input, 100000), std::stoi(count), options);
    }
}

// The recovery slices are an eighth of the largest piece: damage spread
// over more pieces than the count is repaired, up to one bad byte in each
// of count * 8 slices, whether the slices were summed up on the way, made
// from the pieces read again (/E, standard input), or in stretches of a
// small memory. One more damaged slice, or one more whole piece lost, is
// beyond repair, and par2 says so.
TEST_F(Recovery, DamageSpreadOverMorePiecesThanTheCountIsRepaired)
{
    const std::string input = text_lines(480000, 67);
    const std::size_t piece = 100000;
    const std::size_t slice = piece / SLICES_A_PIECE;
    struct Case {
        const char *label;
        std::string options;
        bool piped;
        std::string memory;
    };
    const Case cases[] = {
        {"/R1 summed up on the way", "/S100/R1/X", false, "256M"},
        {"/R2 summed up on the way", "/S100/R2/X", false, "256M"},
        {"/R2 from the pieces read again", "/S100/E/R2/X", false, "256M"},
        {"/R1 from standard input", "/S100/R1/X", true, "256M"},
        {"/R2 in stretches", "/S100/R2/X", false, "30K"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        if (!c.piped)
            dir.write("data.bin", input);
        ChildLimits limits;
        limits.input_through_pipe = c.piped;
        RunResult run =
            run_program_limited(dir.path(), "env",
                                {"SPLYNT_RECOVERY_MEMORY=" + c.memory, SPLYNT_BINARY, c.piped ? "-" : "data.bin",
                                 "part", c.options},
                                c.piped ? input : "", limits);
        int count = c.options[c.options.size() - 3] - '0';
        ASSERT_EQ(run.status, 0) << c.label << ": " << run.err;
        EXPECT_EQ(run.out, BANNER + writing_lines("part", 5) + recovery_writing_lines("part", count)) << c.label;
        EXPECT_EQ(par2(dir, "verify"), 0) << c.label;
        std::map<std::string, std::string> made = dir.files();
        made.erase("data.bin");
        const std::map<std::string, std::string> pieces = pieces_of_size("part", input, piece);
        // A bad byte in the k-th slice: the pieces in turn, then their next
        // slices, over every piece.
        auto damage = [&](int slices) {
            for (const auto &[name, bytes] : made)
                dir.write(name, bytes);
            for (int k = 0; k < slices; ++k) {
                std::string name = piece_name("part", static_cast<std::size_t>(k % 5 + 1));
                std::string bytes = dir.read(name);
                bytes[static_cast<std::size_t>(k / 5) * slice + 777] ^= 0x20;
                dir.write(name, bytes);
            }
        };
        int reach = count * SLICES_A_PIECE;
        damage(reach);
        EXPECT_EQ(par2(dir, "repair"), 0) << c.label << ": " << reach << " damaged slices";
        for (const auto &[name, bytes] : pieces)
            EXPECT_TRUE(dir.read(name) == bytes) << c.label << ": " << name << " is not rebuilt";
        run_program_in(dir.path(), "sh", {"-c", "rm -f *.1"});
        damage(reach + 1);
        EXPECT_NE(par2(dir, "repair"), 0) << c.label << ": " << reach + 1 << " damaged slices";
        damage(0);
        for (int k = 1; k <= count + 1; ++k)
            std::remove(dir.file(piece_name("part", static_cast<std::size_t>(k))).c_str());
        EXPECT_NE(par2(dir, "repair"), 0) << c.label << ": " << count + 1 << " lost pieces";
    }
}

// SPLYNT_RECOVERY_SLICES sets the slices a piece: 1 gives one slice as
// large as the largest piece, so a bad byte in each of two pieces is past
// /R1; more slices make files of the same size, of more packets. A value
// that is no number from 1 to 100 keeps the default, with a line.
TEST_F(Recovery, TheSlicesAPieceAreSetByAVariable)
{
    const std::string input = random_bytes(300000, 68);
    for (int slices : {1, 2, 100}) {
        TempDir dir;
        dir.write("data.bin", input);
        RunResult run = run_program_in(dir.path(), "env",
                                       {"SPLYNT_RECOVERY_SLICES=" + std::to_string(slices), SPLYNT_BINARY,
                                        "data.bin", "part", "/S100/R1/X"});
        EXPECT_EQ(run.err, "") << slices;
        EXPECT_EQ(run.out, BANNER + writing_lines("part", 3) + recovery_writing_lines("part", 1, slices)) << slices;
        EXPECT_EQ(par2(dir, "verify"), 0) << slices;
        // A piece's worth and a little more: each slice has a packet header,
        // and a checksum for each piece in every file.
        std::size_t size = dir.read(recovery_name("part", 0, 1, slices)).size();
        EXPECT_GE(size, 100000u) << slices;
        EXPECT_LT(size, 100000u + 130u * slices + 2000u) << slices;
        for (std::size_t k : {1, 3}) {
            std::string name = piece_name("part", k);
            std::string bytes = dir.read(name);
            bytes[bytes.size() / 2] ^= 1;
            dir.write(name, bytes);
        }
        EXPECT_EQ(par2(dir, "repair") == 0, slices > 1) << slices;
    }
    for (const std::string value : {"0", "101", "4x", "", "-1", "1000"}) {
        TempDir dir;
        dir.write("data.bin", input);
        RunResult run = run_program_in(dir.path(), "env",
                                       {"SPLYNT_RECOVERY_SLICES=" + value, SPLYNT_BINARY, "data.bin", "part",
                                        "/S100/R1/X"});
        EXPECT_EQ(run.err, reason("SPLYNT_RECOVERY_SLICES",
                                  "not a number from 1 to 100: the recovery files take 8 slices a piece"))
            << value;
        EXPECT_EQ(run.status, 0) << value;
        EXPECT_TRUE(dir.exists(recovery_name("part", 0, 1))) << value;
    }
}

TEST_F(Recovery, AMemoryBoundThatIsNoSizeKeepsTheDefault)
{
    TempDir dir;
    dir.write("data.bin", random_bytes(1000, 63));
    RunResult run = run_program_in(dir.path(), "env",
                                   {"SPLYNT_RECOVERY_MEMORY=lots", SPLYNT_BINARY, "data.bin", "part", "/S100/R1/X"});
    EXPECT_EQ(run.err, reason("SPLYNT_RECOVERY_MEMORY", "not a size, as in 64M: the recovery files take up to 256 MiB"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(par2(dir, "verify"), 0);
}

TEST_F(Recovery, ACountOutsideOneToNinetyNineIsErrorTwenty)
{
    for (const std::string option : {"/R", "/R0", "/R100", "/R-1"}) {
        TempDir dir;
        dir.write("data.bin", "abc");
        RunResult run = run_splynt(dir, {"data.bin", "part", "/S100/X", option});
        std::string expected = RECOVERY_COUNT_ERROR;
        if (option == "/R-1")
            expected += UNKNOWN_OPTION + unknown_options(option, "-");
        EXPECT_EQ(run.err, expected + USAGE) << option;
        EXPECT_EQ(run.status, 1) << option;
        EXPECT_EQ(dir.files().size(), 1u) << option;
    }
    TempDir dir;
    dir.write("part.001", "abc");
    RunResult run = run_splynt(dir, {"/J", "part.001", "out", "/R2/X"});
    EXPECT_EQ(run.err, "A join takes no /S, /N, /L, /P, /E, /D or /R option\a\n" + USAGE);
    EXPECT_EQ(run.status, 1);
}

TEST_F(Recovery, ATakenNameIsMessageSevenBeforeAnyPiece)
{
    // Batch mode: error 9 at once, nothing written.
    for (const std::string taken : {"part.par2", "part.vol08+8.par2"}) {
        TempDir dir;
        dir.write("data.bin", random_bytes(3000, 64));
        dir.write(taken, "keep");
        RunResult run = run_splynt(dir, {"data.bin", "part", "/S1/R2/X"});
        EXPECT_EQ(run.out, BANNER) << taken;
        EXPECT_EQ(run.err, already_exists(taken) + WRITE_ERROR + reason(taken, "it already exists")) << taken;
        EXPECT_EQ(run.status, 1) << taken;
        EXPECT_EQ(dir.files().size(), 2u) << taken;
        EXPECT_EQ(dir.read(taken), "keep") << taken;
    }
    // The dialogue: yes deletes it; no asks for another series.
    TempDir dir;
    std::string input = random_bytes(3000, 65);
    dir.write("data.bin", input);
    dir.write("part.vol0+8.par2", "old");
    dir.write("other.par2", "old");
    RunResult run = run_splynt(dir, {"data.bin", "/S1/R1"}, "part\nnother\ny");
    EXPECT_EQ(run.out, BANNER + SERIES_PROMPT + "part\n" + OVERWRITE_QUESTION + "N\n" + SERIES_PROMPT +
                           "other\n" + OVERWRITE_QUESTION + "Y\n" + deleted("other.par2") +
                           writing_lines("other", 3) + recovery_writing_lines("other", 1));
    EXPECT_EQ(run.err, already_exists("part.vol0+8.par2") + already_exists("other.par2"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.read("part.vol0+8.par2"), "old");
    EXPECT_FALSE(dir.exists("part.001"));
    EXPECT_EQ(par2(dir, "verify", "other.par2"), 0);
}

TEST_F(Recovery, AnEmptyInputGetsNoRecoveryFiles)
{
    TempDir dir;
    dir.write("data.bin", "");
    RunResult run = run_splynt(dir, {"data.bin", "part", "/S1/R2/X"});
    EXPECT_EQ(run.out, BANNER + writing_lines("part", 1));
    EXPECT_EQ(run.err, "Note: the pieces hold no bytes: no recovery files are written.\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.files().size(), 2u);
}

} // namespace

namespace {

// A join that lacks a piece, or finds one damaged, names the command that
// rebuilds it when the recovery files lie beside the pieces; after the
// repair the join goes through.
TEST_F(Recovery, AJoinThatLacksAPieceNamesTheRepair)
{
    std::string input = random_bytes(250000, 66);
    struct Case {
        const char *label;
        const char *piece;
        bool damaged;
        std::string message;
    };
    const Case cases[] = {
        {"a missing piece", "part.002", false, "part.002 is missing from the series\a\n"},
        {"a damaged piece", "part.003", true, "part.003 does not match the checksum list\a\n"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        dir.write("data.bin", input);
        ASSERT_EQ(run_splynt(dir, {"data.bin", "part", "/S100/V/R1/X"}).status, 0);
        std::string kept = dir.read(c.piece);
        if (c.damaged)
            dir.write(c.piece, "x" + kept.substr(1));
        else
            std::remove(dir.file(c.piece).c_str());
        RunResult join = run_splynt(dir, {"/J/V/X", "part.001", "out"});
        EXPECT_EQ(join.err, c.message + reason(c.piece, "rebuild it with par2 repair part.par2")) << c.label;
        EXPECT_EQ(join.status, 1) << c.label;
        ASSERT_EQ(par2(dir, "repair"), 0) << c.label;
        EXPECT_EQ(run_splynt(dir, {"/J/V/X", "part.001", "out"}).status, 0) << c.label;
        EXPECT_TRUE(dir.read("out") == input) << c.label;
        // Without the recovery files there is no such line.
        std::remove(dir.file("part.par2").c_str());
        std::remove(dir.file(c.piece).c_str());
        EXPECT_EQ(run_splynt(dir, {"/J/V/X", "part.001", "out2"}).err,
                  std::string(c.piece) + " is missing from the series\a\n")
            << c.label;
    }
}

} // namespace

// Ctrl-C from outside while the stretched recovery files are written: strace
// holds the third write of the second file, a file of the user's is renamed
// onto that file's name meanwhile, and the signal comes before strace lets
// the write go. The index and the first file, both unfinished, go; the
// user's file and the pieces stay.
TEST(RecoveryInterrupted, ASignalFromOutsideRemovesTheUnfinishedFilesAndNoOtherFile)
{
    const std::string strace = "/usr/bin/strace";
    if (access(strace.c_str(), X_OK) != 0)
        GTEST_SKIP() << "strace is missing";
    // 40 KiB for two slices of 30000 bytes, one a piece: two stretches of
    // each, the first of 20000 bytes after a header of 68.
    setenv("SPLYNT_RECOVERY_MEMORY", "40K", 1);
    setenv("SPLYNT_RECOVERY_SLICES", "1", 1);
    TempDir dir;
    const std::string input = plain_bytes(100000, 38);
    PipeRun run(dir, {"-", "p", "/S30/E/R2/X"});
    unsetenv("SPLYNT_RECOVERY_MEMORY");
    pid_t tracer = fork();
    if (tracer == 0) {
        // The end of splynt's standard input must not stay open in strace.
        close_range(3, ~0U, 0);
        exec_in("/", strace,
                {"-q", "-o", "/dev/null", "-P", dir.file("p.vol1+1.par2"), "-e", "trace=write", "-e",
                 "inject=write:delay_enter=100000000:when=3", "-p", std::to_string(run.pid())});
    }
    bool attached = wait_until([&] { return process_status_field(run.pid(), "TracerPid") == std::to_string(tracer); },
                               std::chrono::seconds(10));
    if (!attached) {
        end_child(tracer, std::chrono::milliseconds(0));
        GTEST_SKIP() << "strace cannot attach to a process here";
    }
    run.type(input);
    run.close_input();
    auto size_of = [&](const std::string &name) { return dir.exists(name) ? dir.read(name).size() : 0; };
    // Held: the first stretches written, and splynt stopped in a write to
    // the second file, which only strace's hold keeps it in.
    auto in_held_write = [&] {
        std::string proc = "/proc/" + std::to_string(run.pid());
        std::ifstream call(proc + "/syscall");
        std::string number, fd;
        call >> number >> fd;
        char target[4096] = {};
        std::string link = proc + "/fd/" + std::to_string(std::stol(fd.empty() ? "-1" : fd, nullptr, 16));
        return number == std::to_string(SYS_write) && readlink(link.c_str(), target, sizeof target - 1) > 0 &&
               dir.file("p.vol1+1.par2") == target && process_status_field(run.pid(), "State").starts_with("t");
    };
    bool held = wait_until([&] {
        return size_of("p.vol0+1.par2") == 30068 && size_of("p.vol1+1.par2") == 20068 && in_held_write();
    });
    dir.write("mine", "not splynt's");
    EXPECT_EQ(std::rename(dir.file("mine").c_str(), dir.file("p.vol1+1.par2").c_str()), 0);
    run.send_signal(SIGINT);
    // strace detaches when it is ended: the write goes on, and the signal
    // is taken as it returns.
    kill(tracer, SIGTERM);
    wait_for_exit(tracer);
    RunResult result = run.finish();
    ASSERT_TRUE(held) << result.out << listing(dir.files());
    EXPECT_EQ(result.status, 128 + SIGINT);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, BANNER + writing_lines("p", 4) + recovery_writing_lines("p", 2, 1));
    std::map<std::string, std::string> expected = pieces_of_size("p", input, 30000);
    expected["p.vol1+1.par2"] = "not splynt's";
    expect_files_left(dir.files(), expected);
}
