// The checks after the disk prompt's key with drive letters: a stick that
// comes back under a new letter, a fixed disk, a folder the stick lacks.
// A stick is plugged in and pulled out through wine's mount manager, as
// Windows gives a stick its letter; R: is a removable drive of the prefix.
// Every test that may see a letter come holds G:, the letter that comes.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "run_wine.h"

namespace {

using Files = std::map<std::string, std::string>;

// A stick plugged in under the letter `letter` until the object goes.
class PluggedStick {
public:
    PluggedStick(char letter, const std::string &directory) : letter_(1, letter)
    {
        plugged_ = run_wine(directory, DRIVE_LETTERS, {letter_, directory}).status == 0;
    }
    ~PluggedStick() { run_wine("/", DRIVE_LETTERS, {letter_}); }
    PluggedStick(const PluggedStick &) = delete;
    PluggedStick &operator=(const PluggedStick &) = delete;
    bool plugged() const { return plugged_; }

private:
    std::string letter_;
    bool plugged_ = false;
};

const std::string FIXED_QUESTION = "Do you want to write there anyway? (Y/N) ";

std::string use_drive(const std::string &letter, const std::string &name)
{
    return "A disk is mounted at " + letter + ". Do you want to use it for " + name + "? (Y/N) ";
}

} // namespace

// The first stick pulled out, the second plugged in and given a new letter:
// the letter is offered, and the rest of the series goes there, into the
// folder the first stick had, made on the second.
TEST(WindowsPause, ANewDriveLetterIsOfferedAndItsFolderMade)
{
    DriveLock coming('G');
    TempDir dir, first_stick, second_stick;
    dir.write("in", "0123456789");
    ASSERT_EQ(mkdir(first_stick.file("pieces").c_str(), 0755), 0);
    WineDrive drive('R', first_stick.path());
    ASSERT_TRUE(drive.mapped()) << drive.problem();
    std::optional<PluggedStick> plugged;
    auto change_stick = [&] {
        drive.take_out();
        plugged.emplace('G', second_stick.path());
        ASSERT_TRUE(plugged->plugged());
    };
    SteppedRun run = run_wine_steps(dir.path(), WINDOWS_SPLYNT, {"in", "R:\\pieces\\PART", "/F/S.004/X"},
                                    {{insert_disk("R:\\pieces\\PART.001"), " "},
                                     {insert_disk("R:\\pieces\\PART.002"), " y", change_stick},
                                     {insert_disk("G:\\pieces\\PART.003"), " "}});
    EXPECT_EQ(run.problem, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, with_crlf(BANNER + insert_disk("R:\\pieces\\PART.001") + writing("R:\\pieces\\PART.001") +
                                 insert_disk("R:\\pieces\\PART.002") +
                                 use_drive("G:", "R:\\pieces\\PART.002") + "Y\n" +
                                 writing("G:\\pieces\\PART.002") + insert_disk("G:\\pieces\\PART.003") +
                                 writing("G:\\pieces\\PART.003")));
    EXPECT_EQ(files_in(first_stick.file("pieces")), (Files{{"PART.001", "0123"}}));
    EXPECT_EQ(files_in(second_stick.file("pieces")), (Files{{"PART.002", "4567"}, {"PART.003", "89"}}));
}

// A series on a fixed disk (Z: here, as C: on Windows): /F would fill it,
// so the first pause asks; no brings the prompt again.
TEST(WindowsPause, AFixedDiskIsWrittenToOnlyWhenTheUserSaysSo)
{
    DriveLock coming('G');
    for (bool written : {true, false}) {
        SCOPED_TRACE(written ? "written to" : "declined");
        TempDir dir;
        dir.write("in", "0123456789");
        std::string series = windows_path(dir.path()) + "\\PART";
        // Once written to, the later pauses make no test: the run goes on.
        std::vector<WineStep> steps = {{insert_disk(series + ".001"), written ? " y" : " n"}};
        if (written)
            steps.insert(steps.end(), {{insert_disk(series + ".002"), " "}, {insert_disk(series + ".003"), " "}});
        else
            steps.push_back({insert_disk(series + ".001"), "\x1b"});
        SteppedRun run = run_wine_steps(dir.path(), WINDOWS_SPLYNT, {"in", series, "/F/S.004/X"}, steps);
        EXPECT_EQ(run.problem, "");
        std::string fixed = with_crlf("splynt: Z:\\: the pieces would go onto a fixed disk\n");
        std::string out = BANNER + insert_disk(series + ".001") + FIXED_QUESTION;
        if (written) {
            out += "Y\n" + writing(series + ".001");
            for (int k = 2; k <= 3; ++k)
                out += insert_disk(piece_name(series, k)) + writing(piece_name(series, k));
        } else {
            out += "N\n" + insert_disk(series + ".001");
        }
        EXPECT_EQ(run.out, with_crlf(out));
        EXPECT_EQ(run.err, written ? fixed : fixed + with_crlf(USAGE));
        EXPECT_EQ(run.status, written ? 0 : 1);
        EXPECT_EQ(dir.files().size(), written ? 4u : 1u);
    }
}

// The folder named is not on the first stick: the reason names the folder,
// never "R::", and the prompt comes again until it is there.
TEST(WindowsPause, AFolderMissingOnTheFirstStickAsksAgain)
{
    DriveLock coming('G');
    TempDir dir, stick;
    dir.write("in", "0123456789");
    WineDrive drive('R', stick.path());
    ASSERT_TRUE(drive.mapped()) << drive.problem();
    auto make_folder = [&] { ASSERT_EQ(mkdir(stick.file("pieces").c_str(), 0755), 0); };
    SteppedRun run = run_wine_steps(dir.path(), WINDOWS_SPLYNT, {"in", "R:\\pieces\\PART", "/F/S.01/X"},
                                    {{insert_disk("R:\\pieces\\PART.001"), " "},
                                     {insert_disk("R:\\pieces\\PART.001"), " ", make_folder}});
    EXPECT_EQ(run.problem, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, with_crlf(BANNER + insert_disk("R:\\pieces\\PART.001") + insert_disk("R:\\pieces\\PART.001") +
                                 writing("R:\\pieces\\PART.001")));
    const std::string reason = "splynt: R:\\pieces: ";
    EXPECT_EQ(run.err.substr(0, reason.size()), reason) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(files_in(stick.file("pieces")), (Files{{"PART.001", "0123456789"}}));
}

// /R under the disk pause: the index and each recovery file come after the
// last piece, each with a prompt of its own, onto the stick; par2 on the
// Linux side rebuilds a lost piece from what the stick got: one piece's
// worth, and two, in eighths of a piece.
TEST(WindowsPause, RecoveryFilesComeAfterThePiecesEachWithAPromptOfTheirOwn)
{
    if (run_program_in("/", "par2", {"--version"}).status != 0)
        GTEST_SKIP() << "par2 is not installed (Debian's par2)";
    const std::string input = random_bytes(10000, 61);
    for (const std::string count : {"1", "2"}) {
        TempDir dir, stick;
        dir.write("in", input);
        WineDrive drive('R', stick.path());
        ASSERT_TRUE(drive.mapped()) << drive.problem();
        std::vector<std::string> names = {"PART.001", "PART.002", "PART.003", "PART.par2"};
        if (count == "1")
            names.push_back("PART.vol0+8.par2");
        else
            names.insert(names.end(), {"PART.vol00+8.par2", "PART.vol08+8.par2"});
        std::vector<WineStep> steps;
        std::string out = BANNER;
        for (const std::string &name : names) {
            steps.push_back({insert_disk("R:\\" + name), " "});
            out += insert_disk("R:\\" + name) + writing("R:\\" + name);
        }
        SteppedRun run =
            run_wine_steps(dir.path(), WINDOWS_SPLYNT, {"in", "R:\\PART", "/F/S4/R" + count + "/X"}, steps);
        EXPECT_EQ(run.problem, "") << count;
        EXPECT_EQ(run.err, "") << count;
        EXPECT_EQ(run.status, 0) << count;
        EXPECT_EQ(run.out, with_crlf(out)) << count;
        Files made = files_in(stick.path());
        EXPECT_EQ(made.size(), names.size()) << count;
        std::remove(stick.file("PART.002").c_str());
        EXPECT_EQ(run_program_in(stick.path(), "par2", {"repair", "-q", "-q", "PART.par2"}).status, 0) << count;
        EXPECT_TRUE(stick.read("PART.002") == made["PART.002"]) << count;
    }
}
