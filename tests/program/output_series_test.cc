/*
 * Runs the splynt program in fresh temporary directories and checks how it names, announces,
 * creates and protects the pieces of an output series. Most tests are tables of rows: a row gives
 * the arguments, the answers typed and the files already there, then the exact output, error text,
 * status and files expected afterwards. Small helpers build those expectations from one ten-byte
 * input, so the texts and the file contents of a row come from the same naming rule. Tests that
 * need directories, links, limits, a terminal or a mounted disk set these up themselves before
 * starting the program. Comparisons are exact, so an extra question, message or file fails a test
 * as surely as a missing one.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#include "loop_disk.h"
#include "run_on_terminal.h"
#include "run_splynt.h"

// Ten distinct bytes, so a piece shows by its content which part of the input it holds. The rows
// spell out "0123", "4567" and "89" by hand, and a change of length or content here has to be
// carried into them.
static const std::string DATA = "0123456789";
// Differs from every piece cut from DATA, so a file that was kept can be told from one that was
// written over.
static const std::string OLD = "old bytes\n";
// Short names for the texts in the rows below.
static const std::string &OVERWRITE = OVERWRITE_QUESTION;
static const std::string &FLOPPY = FLOPPY_QUESTION;
static const std::string &FIT = FIT_QUESTION;

// Ten bytes cut four at a time make three pieces: "0123", "4567", "89".
static std::map<std::string, std::string> pieces(const std::string &base, int first)
{
    // The cuts start at bytes 0, 4 and 8. The last substr() asks for four bytes where two are left
    // and is clipped by the end of the string, which gives "89".
    std::map<std::string, std::string> made;
    for (int i = 0; i < 3; ++i)
        made[piece_name(base, first + i)] = DATA.substr(4 * i, 4);
    return made;
}

static std::string announce_pieces(const std::string &base, int first)
{
    // The lines come out in the order of the map, which is by name. That is also the order of
    // writing as long as the three numbers do not pass 999: a first of 997 gives 997, 998, 999,
    // but a first of 998 could not be described this way.
    std::string text;
    for (const auto &[name, bytes] : pieces(base, first))
        text += writing(name);
    return text;
}

static std::map<std::string, std::string> with(std::map<std::string, std::string> files,
                                               const std::map<std::string, std::string> &more)
{
    // The first map is a copy, so a shared constant such as INPUT stays as it was. insert() leaves
    // a key that is already present alone: on a clash the bytes in `files` win and those in `more`
    // are dropped without notice.
    files.insert(more.begin(), more.end());
    return files;
}

// One whole run in a fresh directory holding in.txt (DATA) and `before`.
struct SeriesCase {
    // Added to each failed check, as all the rows of a table run inside one test.
    const char *name;
    std::vector<std::string> arguments;
    // Everything typed, in order: a question takes a single key, a prompt takes a line up to its
    // \n. "nnew\n" is thus n to a question and then the name new. When the answers run out at a
    // question, the expected output shows an Esc and the run ends with the usage text and status
    // 1.
    std::string answers;
    // Written after in.txt, so an entry of that name would replace DATA. Rows whose input is
    // another file put that file here.
    std::map<std::string, std::string> before;
    std::string out;
    std::string err;
    int status;
    std::map<std::string, std::string> after; // every regular file, in.txt included
};

static void run_case(const SeriesCase &c)
{
    // A directory for each row keeps the pieces of one row from being taken names in the next.
    TempDir dir;
    dir.write("in.txt", DATA);
    for (const auto &[name, bytes] : c.before)
        dir.write(name, bytes);
    // The four checks below are EXPECT and not ASSERT, so a row that goes wrong shows its output,
    // errors, status and files together.
    RunResult result = run_splynt(dir, c.arguments, c.answers);
    EXPECT_EQ(result.out, c.out) << c.name;
    EXPECT_EQ(result.err, c.err) << c.name;
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(dir.files(), c.after) << c.name;
}

// Copies DATA when the program starts, and so has to stay below it in this file: statics are set
// up in the order they are written.
static const std::map<std::string, std::string> INPUT = {{"in.txt", DATA}};

// The name decides the first number. Without an extension it is 1, PART.5 starts at 5, and an
// extension that is no number is dropped and the series starts at 0, so OUT.TXT gives OUT.000.
// Three pieces from 997 just fit; from 998 the third would pass 999, and the run is refused before
// it makes a file.
TEST(OutputSeries, NamesEachPieceFromTheSeriesName)
{
    const SeriesCase cases[] = {
        {"drive form", {"in.txt", "B:PART", "/S.004/X"}, "", {},
         BANNER + announce_pieces("B:PART", 1), "", 0, with(INPUT, pieces("B:PART", 1))},
        {"given number", {"in.txt", "B:PART.5", "/S.004/X"}, "", {},
         BANNER + announce_pieces("B:PART", 5), "", 0, with(INPUT, pieces("B:PART", 5))},
        {"extension that is not a number", {"in.txt", "OUT.TXT", "/S.004/X"}, "", {},
         BANNER + announce_pieces("OUT", 0), "", 0, with(INPUT, pieces("OUT", 0))},
        {"current directory", {"in.txt", "./part", "/S.004/X"}, "", {},
         BANNER + announce_pieces("./part", 1), "", 0, with(INPUT, pieces("part", 1))},
        {"last numbers of the series", {"in.txt", "part.997", "/S.004/X"}, "", {},
         BANNER + announce_pieces("part", 997), "", 0, with(INPUT, pieces("part", 997))},
        {"number near the wrap", {"in.txt", "part.998", "/S.004/X"}, "", {}, BANNER,
         past_999("part.998", 3, 998) + USAGE, 1, INPUT},
    };
    for (const SeriesCase &c : cases)
        run_case(c);
}

// Pieces made in a directory of their own, whose name may hold a point.
TEST(OutputSeries, PointInADirectoryNameBelongsToTheDirectory)
{
    // The loop variable is a std::string and not the literal's own type, because the names below
    // are built with + from it.
    for (const std::string directory : {"dir.v2", "../up.d"}) {
        TempDir dir;
        dir.write("in.txt", DATA);
        std::string place = dir.file("work/" + directory);
        // mkdir() makes one level at a time, so work has to exist before a directory inside it can
        // be made.
        ASSERT_EQ(mkdir(dir.file("work").c_str(), 0777), 0);
        if (directory != "../up.d")
            ASSERT_EQ(mkdir(place.c_str(), 0777), 0);
        else
            ASSERT_EQ(mkdir(dir.file("up.d").c_str(), 0777), 0);
        // The program runs inside work, one level below the input, which is why the input is
        // ../in.txt and why ../up.d lands beside work and not in it.
        RunResult result = run_program_in(dir.file("work"), SPLYNT_BINARY,
                                          {"../in.txt", directory + "/part", "/S.004/X"});
        EXPECT_EQ(result.err, "") << directory;
        EXPECT_EQ(result.status, 0) << directory;
        EXPECT_EQ(result.out, BANNER + announce_pieces(directory + "/part", 1)) << directory;
        // The same place seen from the temporary directory, since dir.read() takes names relative
        // to that and not to the directory the program ran in.
        std::string in_place = directory == "../up.d" ? "up.d/" : "work/dir.v2/";
        for (const auto &[name, bytes] : pieces("part", 1))
            EXPECT_EQ(dir.read(in_place + name), bytes) << directory << " " << name;
    }
}

// The point in a.b sits before the last slash, so it must not be taken for the start of the piece
// number. The announcements repeat the absolute name as it was typed, while the pieces are looked
// up by their name relative to the temporary directory.
TEST(OutputSeries, AbsoluteSeriesNameWithPoints)
{
    TempDir dir;
    dir.write("in.txt", DATA);
    ASSERT_EQ(mkdir(dir.file("a.b").c_str(), 0777), 0);
    std::string base = dir.file("a.b/part");
    RunResult result = run_splynt(dir, {dir.file("in.txt"), base, "/S.004/X"});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, BANNER + announce_pieces(base, 1));
    for (const auto &[name, bytes] : pieces("a.b/part", 1))
        EXPECT_EQ(dir.read(name), bytes) << name;
}

// A series name that names a directory used to make hidden pieces there
// (outdir/.001); the series now takes the input's name in that directory.
TEST(OutputSeries, DirectoryAsTheSeriesTakesTheInputsName)
{
    // `out` and `base` are kept apart because the announced name and the place on disk differ in
    // spelling: outdir//in is announced with both slashes, and its pieces are found as outdir/in.
    struct DirectoryCase {
        const char *name;
        std::string input;
        std::vector<std::string> arguments; // after the input's name
        std::string answers;
        std::string out; // after the banner
        std::string err;
        int status;
        std::string base; // of the pieces made, "" for none
    };
    const std::string IN_OUTDIR = writing_lines("outdir/in", 3);
    // The input's name loses its directory and everything from its first point on:
    // outdir/sub/in.txt gives in, and data.tar.gz gives data. A point at the very start does not
    // count, so .profile stays whole and its first piece is .profile.001. In the rows that type
    // the directory at the prompt, the final n answers the floppy question, which comes even for a
    // lone point, since the name made from it is ./in.
    const DirectoryCase cases[] = {
        {"trailing slash", "in.txt", {"outdir/", "/S.004/X"}, "", IN_OUTDIR, "", 0, "outdir/in"},
        {"trailing slashes", "in.txt", {"outdir//", "/S.004/X"}, "", writing_lines("outdir//in", 3), "",
         0, "outdir/in"},
        {"current directory", "in.txt", {".", "/S.004/X"}, "", writing_lines("./in", 3), "", 0, "in"},
        {"parent, as the last component", "in.txt", {"outdir/sub/..", "/S.004/X"}, "",
         writing_lines("outdir/sub/../in", 3), "", 0, "outdir/in"},
        {"last component dot", "in.txt", {"outdir/.", "/S.004/X"}, "", writing_lines("outdir/./in", 3), "",
         0, "outdir/in"},
        {"input name with two points", "data.tar.gz", {"outdir/", "/S.004/X"}, "",
         writing_lines("outdir/data", 3), "", 0, "outdir/data"},
        {"input name that starts with a point", ".profile", {"outdir/", "/S.004/X"}, "",
         writing_lines("outdir/.profile", 3), "", 0, "outdir/.profile"},
        {"input in a directory", "outdir/sub/in.txt", {".", "/S.004/X"}, "", writing_lines("./in", 3), "",
         0, "in"},
        {"missing directory", "in.txt", {"nodir/", "/S.004/X"}, "", "",
         WRITE_ERROR + reason("nodir/in.001", "No such file or directory"), 1, ""},
        {"typed at the prompt, floppy question", "in.txt", {"/S.004"}, "outdir/\nn",
         SERIES_PROMPT + "outdir/\n" + FLOPPY + "N\n" + IN_OUTDIR, "", 0, "outdir/in"},
        {"current directory typed, the made name designates a drive", "in.txt", {"/S.004"}, ".\nn",
         SERIES_PROMPT + ".\n" + FLOPPY + "N\n" + writing_lines("./in", 3), "", 0, "in"},
        {"quoted at the prompt", "in.txt", {"/S.004"}, "'outdir/'\nn",
         SERIES_PROMPT + "'outdir/'\n" + FLOPPY + "N\n" + IN_OUTDIR, "", 0, "outdir/in"},
    };
    for (const DirectoryCase &c : cases) {
        TempDir dir;
        // The parent comes before the child, and both before the input is written, because one row
        // keeps its input in outdir/sub.
        ASSERT_EQ(mkdir(dir.file("outdir").c_str(), 0777), 0);
        ASSERT_EQ(mkdir(dir.file("outdir/sub").c_str(), 0777), 0);
        dir.write(c.input, DATA);
        std::vector<std::string> arguments = {c.input};
        // The input's name goes first on the command line, followed by the arguments of the row.
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        RunResult result = run_splynt(dir, arguments, c.answers);
        EXPECT_EQ(result.out, BANNER + c.out) << c.name;
        EXPECT_EQ(result.err, c.err) << c.name;
        EXPECT_EQ(result.status, c.status) << c.name;
        // Keyed by the path below the temporary directory, in the same spelling that `found` uses
        // further down.
        std::map<std::string, std::string> expected = {{c.input, DATA}};
        if (!c.base.empty())
            expected = with(expected, pieces(c.base, 1));
        std::map<std::string, std::string> found;
        // Looks in every directory made above, so a piece put in the wrong one, or a hidden .001,
        // shows up as an extra entry. files_in() gives names without their directory, so the place
        // is put back in front to keep equal names apart.
        for (const char *place : {"", "outdir/", "outdir/sub/"})
            for (const auto &[name, bytes] : files_in(dir.file(place)))
                found[place + name] = bytes;
        EXPECT_EQ(found, expected) << c.name;
    }
}

// The first output used to be made before the input was asked for again,
// from the empty name of the input not found: outdir/.001.
TEST(OutputSeries, DirectoryAsTheSeriesWaitsForTheInputAskedAgain)
{
    TempDir dir;
    dir.write("in.txt", DATA);
    ASSERT_EQ(mkdir(dir.file("outdir").c_str(), 0777), 0);
    // The input is named wrongly on purpose, and the one line typed answers the prompt for it. The
    // pieces must then carry the name that was typed, in, and nothing of the name that failed.
    RunResult result = run_splynt(dir, {"missing", "outdir/", "/S.004"}, "in.txt\n");
    EXPECT_EQ(result.out, BANNER + INPUT_PROMPT + "in.txt\n" + writing_lines("outdir/in", 3));
    EXPECT_EQ(result.err, NOT_FOUND + reason("missing", "No such file or directory"));
    EXPECT_EQ(result.status, 0);
    // Compares the whole directory, so a piece made before the right input was known would show
    // here.
    EXPECT_EQ(files_in(dir.file("outdir")), pieces("in", 1));
}

// Standard input has no name for the series to take.
TEST(OutputSeries, DirectoryAsTheSeriesOfStandardInputIsErrorNine)
{
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("outdir").c_str(), 0777), 0);
    ChildLimits limits;
    // The input is "-", so the bytes that other tests use as answers are the data to be split
    // here, and they arrive through a pipe.
    limits.input_through_pipe = true;
    RunResult result = run_splynt_limited(dir, {"-", "outdir/", "/S.004/X"}, DATA, limits);
    EXPECT_EQ(result.out, BANNER);
    EXPECT_EQ(result.err, WRITE_ERROR + reason("outdir/", "a directory: the series needs a name"));
    EXPECT_EQ(result.status, 1);
    // The run has to fail before it makes any piece, a hidden one included.
    EXPECT_TRUE(files_in(dir.file("outdir")).empty());
}

// A name pasted or dropped with quotes around it is the name between them.
TEST(OutputSeries, QuotesAroundAWholeAnswerAreDropped)
{
    // The echo keeps the quotes as typed, while the file names and the "not found" reason do not
    // have them. Only a matching pair around at least one character is taken off: "'" inside a
    // word, a pair of different quotes and an empty pair all stay part of the name, so '' makes
    // pieces called ''.001 and so on.
    const SeriesCase cases[] = {
        {"input, double quotes", {"/S.004"}, "\"in.txt\"\npart\n", {},
         BANNER + INPUT_PROMPT + "\"in.txt\"\n" + SERIES_PROMPT + "part\n" + announce_pieces("part", 1),
         "", 0, with(INPUT, pieces("part", 1))},
        {"input, single quotes", {"/S.004"}, "'in.txt'\npart\n", {},
         BANNER + INPUT_PROMPT + "'in.txt'\n" + SERIES_PROMPT + "part\n" + announce_pieces("part", 1),
         "", 0, with(INPUT, pieces("part", 1))},
        {"series with a blank", {"in.txt", "/S.004"}, "\"my part\"\n", {},
         BANNER + SERIES_PROMPT + "\"my part\"\n" + announce_pieces("my part", 1), "", 0,
         with(INPUT, pieces("my part", 1))},
        {"quotes inside stay", {"in.txt", "/S.004"}, "it's\n", {},
         BANNER + SERIES_PROMPT + "it's\n" + announce_pieces("it's", 1), "", 0,
         with(INPUT, pieces("it's", 1))},
        {"different quotes stay", {"in.txt", "/S.004"}, "\"odd'\n", {},
         BANNER + SERIES_PROMPT + "\"odd'\n" + announce_pieces("\"odd'", 1), "", 0,
         with(INPUT, pieces("\"odd'", 1))},
        {"a pair with nothing between stays", {"in.txt", "/S.004"}, "''\n", {},
         BANNER + SERIES_PROMPT + "''\n" + announce_pieces("''", 1), "", 0,
         with(INPUT, pieces("''", 1))},
        {"a quoted name that is missing", {"/S.004"}, "\"gone\"\nin.txt\npart\n", {},
         BANNER + INPUT_PROMPT + "\"gone\"\n" + INPUT_PROMPT + "in.txt\n" + SERIES_PROMPT + "part\n" +
             announce_pieces("part", 1),
         NOT_FOUND + reason("gone", "No such file or directory"), 0, with(INPUT, pieces("part", 1))},
    };
    for (const SeriesCase &c : cases)
        run_case(c);
}

// Six nested directories with names of 202 characters, five slashes between them and "/part" at
// the end make 6 * 202 + 5 + 5 = 1222 characters. Each component stays below the usual limit of
// 255 for one name, so it is the length of the whole path that is tested.
TEST(OutputSeries, LongSeriesNameIsNeverCutShort)
{
    TempDir dir;
    dir.write("in.txt", DATA);
    std::string path;
    for (int depth = 0; depth < 6; ++depth) {
        // No slash before the first component, as the path has to stay relative to the temporary
        // directory.
        if (depth > 0)
            path += "/";
        // A different letter at each level, a to f, so a path cut or joined in the wrong place
        // cannot match another level by chance.
        path.append(200, static_cast<char>('a' + depth));
        path += ".d";
        ASSERT_EQ(mkdir(dir.file(path).c_str(), 0777), 0);
    }
    std::string base = path + "/part";
    // Guards the test itself: with fewer levels or shorter names it would still pass, but no
    // longer try a long name.
    ASSERT_GT(base.size(), 1200u);
    RunResult result = run_splynt(dir, {"in.txt", base, "/S.004/X"});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, BANNER + announce_pieces(base, 1));
    for (const auto &[name, bytes] : pieces(base, 1))
        EXPECT_EQ(dir.read(name), bytes);
}

// Where the taken name turns up decides what a refusal does. At the first piece a new name starts
// a series from .001, and an empty answer means the input's name. At a later piece the new name
// carries on at the current number, and an empty answer ends the run with status 1.
TEST(OutputSeries, ExistingOutputIsConfirmedOrKept)
{
    const std::map<std::string, std::string> old_first = {{"out.001", OLD}};
    const std::map<std::string, std::string> old_second = {{"out.002", OLD}};
    // In "later, no, new name" the run writes out.001 with 0123 and meets the old out.002. N
    // declines, and the name new takes the rest as new.002 with 4567 and new.003 with 89. The
    // earlier piece stays under its old name and the declined file keeps its bytes. With /X there
    // is no question at all: a taken first name ends in the usage text, a taken later one in a
    // write error.
    const SeriesCase cases[] = {
        {"first, yes", {"in.txt", "out", "/S.004"}, "y", old_first,
         BANNER + OVERWRITE + "Y\n" + deleted("out.001") + announce_pieces("out", 1),
         already_exists("out.001"), 0, with(INPUT, pieces("out", 1))},
        {"first, no, new name", {"in.txt", "out", "/S.004"}, "nnew\n", old_first,
         BANNER + OVERWRITE + "N\n" + SERIES_PROMPT + "new\n" + announce_pieces("new", 1),
         already_exists("out.001"), 0, with(with(INPUT, old_first), pieces("new", 1))},
        {"first, no, input name", {"in.txt", "out", "/S.004"}, "n\n", old_first,
         BANNER + OVERWRITE + "N\n" + SERIES_PROMPT + "\n" + announce_pieces("in", 1),
         already_exists("out.001"), 0, with(with(INPUT, old_first), pieces("in", 1))},
        {"first, no twice", {"in.txt", "out", "/S.004"}, "nout\nnnew\n", old_first,
         BANNER + OVERWRITE + "N\n" + SERIES_PROMPT + "out\n" + OVERWRITE + "N\n" + SERIES_PROMPT +
             "new\n" + announce_pieces("new", 1),
         already_exists("out.001") + already_exists("out.001"), 0,
         with(with(INPUT, old_first), pieces("new", 1))},
        {"later, yes", {"in.txt", "out", "/S.004"}, "Y", old_second,
         BANNER + writing("out.001") + OVERWRITE + "Y\n" + deleted("out.002") +
             writing("out.002") + writing("out.003"),
         already_exists("out.002"), 0, with(INPUT, pieces("out", 1))},
        {"later, no, new name", {"in.txt", "out", "/S.004"}, "Nnew\n", old_second,
         BANNER + writing("out.001") + OVERWRITE + "N\n" + SERIES_PROMPT + "new\n" +
             writing("new.002") + writing("new.003"),
         already_exists("out.002"), 0,
         with(INPUT, {{"out.001", "0123"}, {"out.002", OLD}, {"new.002", "4567"}, {"new.003", "89"}})},
        {"later, no, empty answer", {"in.txt", "out", "/S.004"}, "n\n", old_second,
         BANNER + writing("out.001") + OVERWRITE + "N\n" + SERIES_PROMPT + "\n",
         already_exists("out.002"), 1,
         with(INPUT, {{"out.001", "0123"}, {"out.002", OLD}})},
        {"later, Esc", {"in.txt", "out", "/S.004"}, "", old_second,
         BANNER + writing("out.001") + OVERWRITE + "\x1b\n", already_exists("out.002") + USAGE, 1,
         with(INPUT, {{"out.001", "0123"}, {"out.002", OLD}})},
        {"batch, first", {"in.txt", "out", "/S.004/X"}, "", old_first, BANNER,
         already_exists("out.001") + NO_NAMES + USAGE, 1, with(INPUT, old_first)},
        // Only an output that is open is announced.
        {"batch, later", {"in.txt", "out", "/S.004/X"}, "", old_second,
         BANNER + writing("out.001"),
         already_exists("out.002") + WRITE_ERROR, 1,
         with(INPUT, {{"out.001", "0123"}, {"out.002", OLD}})},
    };
    for (const SeriesCase &c : cases)
        run_case(c);
}

// A line cut one byte past the allowance takes every byte left, so no write
// comes after the taken name; the run used to end with status 0 and a
// series holding a file it did not write.
TEST(OutputSeries, BatchRunFailsAtATakenNameEvenWhenNoWriteFollows)
{
    // Two files of one byte each: the line end one byte past the first
    // allowance ends it, and nothing is left for the second.
    TempDir dir;
    // Two bytes in two pieces allow one byte each. With /L the piece runs on to the end of the
    // line, so out.001 takes the line end too and holds both bytes.
    dir.write("in.txt", "a\n");
    dir.write("out.002", OLD);
    RunResult result = run_splynt(dir, {"in.txt", "out", "/N2/L/X"});
    EXPECT_EQ(result.out, BANNER + writing("out.001"));
    // The taken name alone has to bring the error and status 1, although out.001 already holds the
    // whole input.
    EXPECT_EQ(result.err, already_exists("out.002") + WRITE_ERROR);
    EXPECT_EQ(result.status, 1);
    const std::map<std::string, std::string> after = {
        {"in.txt", "a\n"}, {"out.001", "a\n"}, {"out.002", OLD}};
    EXPECT_EQ(dir.files(), after);
}

// The floppy questions follow a name typed at the prompt (or taken from the
// input name there) that designates a drive, on the first pass only.
TEST(OutputSeries, FloppyQuestionOnlyForADriveNameTypedAtThePrompt)
{
    const std::map<std::string, std::string> old_part = {{"B:PART.001", OLD}};
    // The current directory, where B:PART is a file, is on the disk that holds /.
    const FirstPause first = first_pause_in_test_directory(".");
    // In "pause without fit" the keys after the name are y for the floppy, n for the fit, a space
    // and first.key for the first disk, and one space for each of the two others. With the fit
    // accepted the free space sets the size in place of /S.004, so one piece takes all ten bytes.
    // An empty answer for .data cuts the name at its first point and leaves nothing before the
    // number: the pieces are .001 to .003.
    const SeriesCase cases[] = {
        {"typed drive name", {"in.txt", "/S.004"}, "B:PART\nn", {},
         BANNER + SERIES_PROMPT + "B:PART\n" + FLOPPY + "N\n" + announce_pieces("B:PART", 1), "", 0,
         with(INPUT, pieces("B:PART", 1))},
        {"typed directory name", {"in.txt", "/S.004"}, "./part\nn", {},
         BANNER + SERIES_PROMPT + "./part\n" + FLOPPY + "N\n" + announce_pieces("./part", 1), "", 0,
         with(INPUT, pieces("part", 1))},
        {"typed plain name", {"in.txt", "/S.004"}, "part\n", {},
         BANNER + SERIES_PROMPT + "part\n" + announce_pieces("part", 1), "", 0,
         with(INPUT, pieces("part", 1))},
        {"input name with a drive", {"A:DATA.TXT", "/S.004"}, "\nn", {{"A:DATA.TXT", DATA}},
         BANNER + SERIES_PROMPT + "\n" + FLOPPY + "N\n" + announce_pieces("A:DATA", 1), "", 0,
         with(with(INPUT, {{"A:DATA.TXT", DATA}}), pieces("A:DATA", 1))},
        {"input name that starts with a point", {".data", "/S.004"}, "\n", {{".data", DATA}},
         BANNER + SERIES_PROMPT + "\n" + announce_pieces("", 1), "", 0,
         with(with(INPUT, {{".data", DATA}}), pieces("", 1))},
        {"command-line drive name", {"in.txt", "B:PART", "/S.004"}, "", {},
         BANNER + announce_pieces("B:PART", 1), "", 0, with(INPUT, pieces("B:PART", 1))},
        {"command-line name declined, drive typed", {"in.txt", "B:PART", "/S.004"}, "nC:NEW\nn",
         old_part,
         BANNER + OVERWRITE + "N\n" + SERIES_PROMPT + "C:NEW\n" + FLOPPY + "N\n" +
             announce_pieces("C:NEW", 1),
         already_exists("B:PART.001"), 0, with(with(INPUT, old_part), pieces("C:NEW", 1))},
        {"typed name declined, second pass", {"in.txt", "/S.004"}, "B:PART\nnnC:NEW\n", old_part,
         BANNER + SERIES_PROMPT + "B:PART\n" + FLOPPY + "N\n" + OVERWRITE + "N\n" + SERIES_PROMPT +
             "C:NEW\n" + announce_pieces("C:NEW", 1),
         already_exists("B:PART.001"), 0, with(with(INPUT, old_part), pieces("C:NEW", 1))},
        {"pause without fit", {"in.txt", "/S.004"}, "B:PART\nyn " + first.key + "  ", {},
         BANNER + SERIES_PROMPT + "B:PART\n" + FLOPPY + "Y\n" + FIT + "N\n" +
             insert_disk("B:PART.001") + first.out + writing("B:PART.001") + insert_disk("B:PART.002") +
             writing("B:PART.002") + insert_disk("B:PART.003") + writing("B:PART.003"),
         first.err, 0, with(INPUT, pieces("B:PART", 1))},
        // The free space of this file system takes all ten bytes at once.
        {"pause with fit", {"in.txt", "/S.004"}, "B:PART\nyy " + first.key, {},
         BANNER + SERIES_PROMPT + "B:PART\n" + FLOPPY + "Y\n" + FIT + "Y\n" +
             insert_disk("B:PART.001") + first.out + writing("B:PART.001"),
         first.err, 0, with(INPUT, {{"B:PART.001", DATA}})},
        {"Esc at the disk pause", {"in.txt", "/S.004"}, "B:PART\nyn", {},
         BANNER + SERIES_PROMPT + "B:PART\n" + FLOPPY + "Y\n" + FIT + "N\n" + insert_disk("B:PART.001"),
         USAGE, 1, INPUT},
        {"batch pause still waits", {"in.txt", "B:PART", "/F/X"}, " " + first.key, {},
         BANNER + insert_disk("B:PART.001") + first.out + writing("B:PART.001"), first.err, 0,
         with(INPUT, {{"B:PART.001", DATA}})},
        {"pause for a name without a drive", {"in.txt", "out", "/F/X"}, " ", {}, BANNER,
         WRITE_ERROR + reason("out.001", "the disk pause needs a directory, as in /media/usb/part"), 1,
         INPUT},
    };
    for (const SeriesCase &c : cases)
        run_case(c);
}

// "has been deleted" used to be written for a directory that stayed, and
// yes removed a FIFO or a device node (as root, /dev/null itself): an
// entry that is no file is never offered for deletion.
TEST(OutputSeries, AnEntryThatIsNoFileIsNeverDeleted)
{
    struct EntryCase {
        const char *name;
        // Returns 0 when the entry was made, like the system calls behind it. A plain function
        // pointer is enough because the lambdas below capture nothing.
        int (*make)(const char *path);
        // The file type bits expected in st_mode after the run, to show that the entry is still of
        // the kind that was made.
        mode_t kind;
    };
    const EntryCase cases[] = {
        {"directory", [](const char *path) { return mkdir(path, 0777); }, S_IFDIR},
        {"FIFO", [](const char *path) { return mkfifo(path, 0666); }, S_IFIFO},
        {"device node", [](const char *path) { return mknod(path, S_IFCHR | 0666, makedev(1, 3)); }, S_IFCHR},
    };
    for (const EntryCase &c : cases) {
        TempDir dir;
        dir.write("in.txt", DATA);
        // Making a device node needs privileges, so an ordinary user passes over that row. For
        // root a failure here is a failed test.
        if (c.make(dir.file("out.001").c_str()) != 0) {
            EXPECT_NE(geteuid(), 0u) << c.name << ": only a device node needs root";
            continue;
        }
        // A y is ready to be read, but the output below is the banner alone: it shows that the
        // question was never put, not merely that the answer was ignored.
        RunResult result = run_splynt(dir, {"in.txt", "out", "/S.004"}, "y");
        EXPECT_EQ(result.out, BANNER) << c.name;
        EXPECT_EQ(result.err, already_exists("out.001") + WRITE_ERROR + reason("out.001", "not a regular file"))
            << c.name;
        EXPECT_EQ(result.status, 1) << c.name;
        struct stat st;
        // lstat() looks at the entry itself and does not open it, which matters for a FIFO, where
        // an open could wait.
        ASSERT_EQ(lstat(dir.file("out.001").c_str(), &st), 0) << c.name;
        EXPECT_EQ(st.st_mode & S_IFMT, c.kind) << c.name;
        EXPECT_EQ(dir.files(), INPUT) << c.name;
    }
}

// An output name that is the input's own directory entry is never offered
// for deletion: the run goes on as if the user had declined.
TEST(OutputSeries, InputIsNeverOverwritten)
{
    const std::map<std::string, std::string> first = {{"part.001", DATA}};
    const std::map<std::string, std::string> second = {{"part.002", DATA}};
    // The input of these rows is part.001 or part.002, listed under `before`; in.txt is there as
    // well but plays no part. None of the expected outputs has the overwrite question: the run
    // goes straight to the prompt for a new name, or with /X ends at once. In "later output" the
    // series goes on as other.002 with the bytes after 0123, so the input was still whole when it
    // was read on.
    const SeriesCase cases[] = {
        {"first output", {"part.001", "part", "/S.004"}, "other\n", first,
         BANNER + SERIES_PROMPT + "other\n" + announce_pieces("other", 1),
         already_exists("part.001"), 0,
         with(with(INPUT, first), pieces("other", 1))},
        {"later output", {"part.002", "part", "/S.004"}, "other\n", second,
         BANNER + writing("part.001") + SERIES_PROMPT + "other\n" + writing("other.002") +
             writing("other.003"),
         already_exists("part.002"), 0,
         with(with(INPUT, second), {{"part.001", "0123"}, {"other.002", "4567"}, {"other.003", "89"}})},
        {"later output, empty answer", {"part.002", "part", "/S.004"}, "\n", second,
         BANNER + writing("part.001") + SERIES_PROMPT + "\n", already_exists("part.002"), 1,
         with(with(INPUT, second), {{"part.001", "0123"}})},
        {"batch", {"part.001", "part", "/S.004/X"}, "", first, BANNER,
         already_exists("part.001") + NO_NAMES + USAGE, 1, with(INPUT, first)},
    };
    for (const SeriesCase &c : cases)
        run_case(c);
}

// The taken name differs from the input's, and only the inode behind both is the same. Writing to
// out.001 would change in.txt while it is being read, so the name has to be refused without a
// question, just like the input's own name.
TEST(OutputSeries, HardLinkToTheInputIsNeverOverwritten)
{
    TempDir dir;
    dir.write("in.txt", DATA);
    ASSERT_EQ(link(dir.file("in.txt").c_str(), dir.file("out.001").c_str()), 0);
    RunResult result = run_splynt(dir, {"in.txt", "out", "/S.004"}, "new\n");
    EXPECT_EQ(result.out, BANNER + SERIES_PROMPT + "new\n" + announce_pieces("new", 1));
    EXPECT_EQ(result.err, already_exists("out.001"));
    EXPECT_EQ(result.status, 0);
    // Both names of the one file still hold DATA.
    EXPECT_EQ(dir.files(), with(with(INPUT, {{"out.001", DATA}}), pieces("new", 1)));
}

// A check that follows links would find nothing at out.001 and call the name free. The link itself
// has to count as the existing entry, for the question as well as for the deletion.
TEST(OutputSeries, DanglingSymbolicLinkCountsAsAnExistingOutput)
{
    for (bool overwrite : {false, true}) {
        TempDir dir;
        dir.write("in.txt", DATA);
        ASSERT_EQ(symlink("nowhere", dir.file("out.001").c_str()), 0);
        RunResult result = run_splynt(dir, {"in.txt", "out", "/S.004"}, overwrite ? "y" : "nnew\n");
        EXPECT_EQ(result.err, already_exists("out.001")) << overwrite;
        EXPECT_EQ(result.status, 0) << overwrite;
        // Opening the output through the link would have created its target, so this file must not
        // appear for either answer.
        EXPECT_FALSE(dir.exists("nowhere")) << overwrite;
        if (overwrite) {
            EXPECT_EQ(result.out, BANNER + OVERWRITE + "Y\n" + deleted("out.001") +
                                      announce_pieces("out", 1));
            // files() lists regular files only, so out.001 appearing here means that the link was
            // replaced by a real piece.
            EXPECT_EQ(dir.files(), with(INPUT, pieces("out", 1)));
        } else {
            EXPECT_EQ(result.out, BANNER + OVERWRITE + "N\n" + SERIES_PROMPT + "new\n" +
                                      announce_pieces("new", 1));
            char target[64] = {};
            // readlink() adds no end mark. The array starts out as zeros and one byte is held back
            // from the call, so the text can be compared as a string; 7 is the length of
            // "nowhere".
            EXPECT_EQ(readlink(dir.file("out.001").c_str(), target, sizeof target - 1), 7);
            EXPECT_STREQ(target, "nowhere");
            EXPECT_EQ(dir.files(), with(INPUT, pieces("new", 1)));
        }
    }
}

// Under the disk pause the thousandth piece is .000; the next is .001
// again, this run's first, when the disk was not changed.
TEST(OutputSeries, ThousandAndFirstPieceMeetsTheFirst)
{
    TempDir dir;
    // With one byte to a piece, 1001 bytes need 1001 names, one more than three digits can give.
    std::string input = random_bytes(1001);
    dir.write("in", input);
    FirstPause first = first_pause_in(dir.path(), ".");
    // The first pause takes a space and first.key, and each of the 1000 others takes a space.
    RunResult result = run_splynt(dir, {"in", "./out", "/F/S.001/X"}, " " + first.key + std::string(1000, ' '));
    // i % 1000 gives the number in the name: piece 1000 is .000 and piece 1001 is .001 again. The
    // last round adds the request for the disk but no "writing" line, because that name is taken.
    std::string expected_out = BANNER;
    for (int i = 1; i <= 1001; ++i)
        expected_out += insert_disk(piece_name("./out", i % 1000)) + (i == 1 ? first.out : "") +
                        (i <= 1000 ? writing(piece_name("./out", i % 1000)) : "");
    EXPECT_EQ(result.out, expected_out);
    EXPECT_EQ(result.err, first.err + already_exists("./out.001") + WRITE_ERROR);
    EXPECT_EQ(result.status, 1);
    std::map<std::string, std::string> expected = {{"in", input}};
    // The byte at index i - 1 belongs to piece i, so .000 holds the thousandth byte. The last byte
    // of the input is in no piece, and .001 still holds the first one.
    for (int i = 1; i <= 1000; ++i)
        expected[piece_name("out", i % 1000)] = input.substr(i - 1, 1);
    EXPECT_EQ(dir.files(), expected);
}

static ino_t inode_of(const std::string &name)
{
    // Gives 0 when the entry cannot be read. Two failed lookups are therefore equal, and the check
    // that the number changed fails instead of passing by accident.
    struct stat entry;
    return lstat(name.c_str(), &entry) == 0 ? entry.st_ino : 0;
}

// Lets the kernel forget every file nothing holds open, as it does by
// itself under memory pressure.
static void drop_kernel_caches()
{
    // The kernel drops only what is already written out, so without this the file just made could
    // stay in memory and keep its inode number.
    sync();
    // Only root may write here. ASSERT leaves this function alone and not the test that called it;
    // the caller finds out by comparing inode numbers.
    int fd = open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(write_fully(fd, "3"));
    close(fd);
}

// On FAT through FUSE a closed file comes back under a new inode number once
// the kernel has forgotten it, so a piece of this run that comes round again
// by name (typed anew at the series prompt) looks like a stranger's to
// device and inode: it must still be kept, without the question.
TEST(OutputSeriesOnFuseFat, APieceOfThisRunIsKnownByItsNameAfterTheKernelForgotIt)
{
    TempDir dir;
    // Declared after `dir`, so it is destroyed first, while the directory it was given still
    // exists.
    LoopDisk disk(dir, "fusefat", 64LL * 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skip_reason();
    std::string series = disk.path() + "/d";
    ASSERT_EQ(mkdir(series.c_str(), 0755), 0);
    // A stranger's file at the second name makes the run stop and ask after it has written a.001.
    write_file(series + "/a.002", OLD);
    dir.write("in", DATA);
    // Both start out equal, so the comparison after the run also fails if the step that sets them
    // never ran.
    ino_t known = 0, now = 0;
    // Runs while the program waits at the series prompt, with a.001 written and closed. The order
    // matters: the number has to be read before the caches are dropped and again afterwards.
    auto forget_the_piece = [&](int, pid_t) {
        known = inode_of(series + "/a.001");
        drop_kernel_caches();
        now = inode_of(series + "/a.001");
    };
    // The number typed stands for the first piece of a series, and the second one is due, so a.000
    // leads to a.001, the piece this run has just written. It must be refused with no overwrite
    // question. The name b then takes the rest as b.002 and b.003.
    TerminalRun run = run_on_terminal(
        dir, {"in", series + "/a", "/S.004"},
        {{OVERWRITE_QUESTION, "n"},
         {SERIES_PROMPT, series + "/a.000\r", 0, TerminalWait::KEY_WAIT, JobTurn::NONE,
          forget_the_piece},
         {FLOPPY, "n"},
         {SERIES_PROMPT, series + "/b\r"},
         {FLOPPY, "n"}});
    EXPECT_EQ(run.problem, "") << run.transcript;
    // If the kernel gave back the same number, the piece could have been recognised by its inode,
    // and the test would prove nothing about names.
    EXPECT_NE(known, now) << "the kernel kept the inode number: this shows nothing";
    // On a terminal both streams arrive in one text, so this also fixes where each error stands
    // among the prompts.
    EXPECT_EQ(run.transcript,
              as_on_terminal(BANNER + writing(series + "/a.001") + already_exists(series + "/a.002") +
                             OVERWRITE + "N\n" + SERIES_PROMPT + series + "/a.000\n" + FLOPPY +
                             "N\n" + already_exists(series + "/a.001") + SERIES_PROMPT + series + "/b\n" +
                             FLOPPY + "N\n" + writing(series + "/b.002") + writing(series + "/b.003")));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(files_in(series), (std::map<std::string, std::string>{
                                    {"a.001", "0123"}, {"a.002", OLD}, {"b.002", "4567"}, {"b.003", "89"}}));
}

// A name that cannot be opened brings the prompt back until a name opens, the answer is empty or
// the answers run out. An empty line ends the run with status 1 and no further message, while
// running out of answers adds the usage text.
TEST(OutputSeries, InputNameIsAskedUntilItOpens)
{
    const std::string MISSING = reason("missing", "No such file or directory");
    const std::string NO_FILE_KIND = reason("sub", "not a regular file or block device");
    const std::string NO_DIRECTORY = reason("nodir/part.001", "No such file or directory");
    // In the row with typo.txt and a taken out.001, the Y is read as another input name, because
    // the overwrite question has to wait for an input that opens. That is why a second "not found"
    // line names Y. A missing output directory is noticed only when the first piece is opened, so
    // for a typed name the floppy question still comes before the error.
    const SeriesCase cases[] = {
        {"not found, then found", {"missing", "out", "/S.004"}, "in.txt\n", {},
         BANNER + INPUT_PROMPT + "in.txt\n" + announce_pieces("out", 1), NOT_FOUND + MISSING, 0,
         with(INPUT, pieces("out", 1))},
        // The output named on the command line waits for the input: nothing
        // is made, asked or deleted for a mistyped input name.
        {"not found, Esc", {"missing", "out", "/S.004"}, "", {}, BANNER + INPUT_PROMPT,
         NOT_FOUND + MISSING + USAGE, 1, INPUT},
        {"not found, a taken output is not asked about", {"typo.txt", "out", "/S.004"}, "Y\n",
         {{"out.001", OLD}}, BANNER + INPUT_PROMPT + "Y\n" + INPUT_PROMPT,
         NOT_FOUND + reason("typo.txt", "No such file or directory") + NOT_FOUND + reason("Y", "No such file or directory") + USAGE, 1, with(INPUT, {{"out.001", OLD}})},
        {"not found, then found, then the taken output", {"typo.txt", "out", "/S.004"},
         "in.txt\ny", {{"out.001", OLD}},
         BANNER + INPUT_PROMPT + "in.txt\n" + OVERWRITE + "Y\n" + deleted("out.001") +
             announce_pieces("out", 1),
         NOT_FOUND + reason("typo.txt", "No such file or directory") + already_exists("out.001"), 0, with(INPUT, pieces("out", 1))},
        {"typed name not found", {"/S.004"}, "missing\nin.txt\nout\n", {},
         BANNER + INPUT_PROMPT + "missing\n" + INPUT_PROMPT + "in.txt\n" + SERIES_PROMPT + "out\n" +
             announce_pieces("out", 1),
         NOT_FOUND + MISSING, 0, with(INPUT, pieces("out", 1))},
        {"empty answer", {}, "\n", {}, BANNER + INPUT_PROMPT + "\n", "", 1, INPUT},
        {"empty answer after a miss", {"missing", "/S.004"}, "\n", {}, BANNER + INPUT_PROMPT + "\n",
         NOT_FOUND + MISSING, 1, INPUT},
        {"directory", {"sub", "out", "/S.004"}, "in.txt\n", {},
         BANNER + INPUT_PROMPT + "in.txt\n" + announce_pieces("out", 1), NOT_FOUND + NO_FILE_KIND, 0,
         with(INPUT, pieces("out", 1))},
        {"batch, directory", {"sub", "out", "/S.004/X"}, "", {}, BANNER,
         NOT_FOUND + NO_FILE_KIND + NO_NAMES + USAGE, 1, INPUT},
        {"output directory missing", {"in.txt", "nodir/part", "/S.004/X"}, "", {}, BANNER,
         WRITE_ERROR + NO_DIRECTORY, 1, INPUT},
        {"output directory missing, typed", {"in.txt", "/S.004"}, "nodir/part\nn", {},
         BANNER + SERIES_PROMPT + "nodir/part\n" + FLOPPY + "N\n", WRITE_ERROR + NO_DIRECTORY, 1,
         INPUT},
    };
    // Repeats the steps of run_case(), which has no way to add a directory.
    for (const SeriesCase &c : cases) {
        // "sub" is a directory in every case; files() lists regular files only.
        TempDir dir;
        dir.write("in.txt", DATA);
        for (const auto &[name, bytes] : c.before)
            dir.write(name, bytes);
        ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0777), 0);
        RunResult result = run_splynt(dir, c.arguments, c.answers);
        EXPECT_EQ(result.out, c.out) << c.name;
        EXPECT_EQ(result.err, c.err) << c.name;
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(dir.files(), c.after) << c.name;
    }
}

// Opening a named pipe for reading waits for a writer; the input must be
// refused at once instead.
TEST(OutputSeries, NamedPipeAsInputIsRefusedWithoutWaiting)
{
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0666), 0);
    // If the program did wait for a writer, timeout would stop it after ten seconds and return its
    // own status, and the checks below would fail instead of the test hanging.
    RunResult result = run_program_in(dir.path(), "timeout", {"10", SPLYNT_BINARY, "fifo", "out", "/S1/X"});
    EXPECT_EQ(result.out, BANNER);
    EXPECT_EQ(result.err, NOT_FOUND + reason("fifo", "not a regular file or block device") + NO_NAMES + USAGE);
    EXPECT_EQ(result.status, 1);
}

// Each declined name used to nest two more calls, so a caller that kept
// declining overflowed the stack after about 75,000 rounds.
TEST(OutputSeries, DecliningTakenNamesAgainAndAgainNeverGrowsTheStack)
{
    // Together with the stack of 1 << 20 bytes set below, this leaves about five bytes for a
    // round, so a single call left nested in each round overflows long before the end.
    constexpr int ROUNDS = 200000;
    TempDir dir;
    std::string input = random_bytes(2000);
    dir.write("in2k", input);
    dir.write("part.002", "keep\n");
    // The expected texts are built in the same loop as the answers, so the number of rounds can
    // change in one place.
    std::string answers, expected_out = BANNER + writing("part.001"), expected_err;
    for (int round = 0; round < ROUNDS; ++round) {
        answers += "npart\n";
        expected_out += OVERWRITE + "N\n" + SERIES_PROMPT + "part\n";
        expected_err += already_exists("part.002");
    }
    ChildLimits limits;
    limits.stack_size = 1 << 20;
    limits.timeout_seconds = 120;
    // /S1 cuts 1000 bytes, so the 2000-byte input needs a second piece, and part.002 is taken.
    // Typing part again leads to that same name every time.
    RunResult result = run_splynt_limited(dir, {"in2k", "part", "/S1"}, answers, limits);
    EXPECT_EQ(result.status, 1);
    // The question is put once more than it is answered, and the missing key shows as Esc. The
    // texts run to many megabytes, so they are compared inside EXPECT_TRUE and only 300 characters
    // are printed on a failure.
    EXPECT_TRUE(result.out == expected_out + OVERWRITE + "\x1b\n") << result.out.substr(0, 300);
    EXPECT_TRUE(result.err == expected_err + already_exists("part.002") + USAGE)
        << result.err.substr(result.err.size() - std::min<std::size_t>(result.err.size(), 300));
    // The extra parentheses keep the commas of the map from being read as separate macro
    // arguments.
    EXPECT_EQ(dir.files(), (std::map<std::string, std::string>{
                               {"in2k", input}, {"part.001", input.substr(0, 1000)}, {"part.002", "keep\n"}}));
}

// After 1000 outputs the names come round to this run's first piece, and a
// yes used to delete the run's own pieces one after another.
TEST(OutputSeries, WrappedSeriesNeverOffersToDeleteItsOwnPieces)
{
    TempDir dir;
    std::string input = random_bytes(1500);
    dir.write("in1500", input);
    FirstPause first = first_pause_in(dir.path(), ".");
    // After the first pause, 999 spaces serve pieces 2 to 1000 and one more the pause for ./p.001,
    // which is met again. Then come the new name, y for the floppy and n for the fit, and 500
    // spaces for the rest: 1000 + 500 pieces use up the 1500 bytes.
    RunResult result = run_splynt(dir, {"in1500", "./p", "/F/S0.001"},
                                  " " + first.key + std::string(1000, ' ') + "./y\nyn" + std::string(500, ' '));
    std::string expected_out = BANNER;
    for (int k = 1; k <= 1000; ++k)
        expected_out += insert_disk(piece_name("./p", k)) + (k == 1 ? first.out : "") + writing(piece_name("./p", k));
    // The pause for ./p.001 is followed directly by the prompt for a name. An overwrite question
    // here would mean that the run offered to delete its own first piece.
    expected_out += insert_disk("./p.001") + SERIES_PROMPT + "./y\n" + FLOPPY + "Y\n" + FIT + "N\n";
    for (int k = 2; k <= 501; ++k)
        expected_out += insert_disk(piece_name("./y", k)) + writing(piece_name("./y", k));
    EXPECT_EQ(result.out, expected_out);
    EXPECT_EQ(result.err, first.err + already_exists("./p.001"));
    EXPECT_EQ(result.status, 0);
    std::map<std::string, std::string> expected = {{"in1500", input}};
    for (int k = 1; k <= 1000; ++k)
        expected[piece_name("p", k)] = input.substr(k - 1, 1);
    // The new series begins at .002 with the 1001st byte: k = 2 gives index 1000, and k = 501
    // gives 1499, the last one.
    for (int k = 2; k <= 501; ++k)
        expected[piece_name("y", k)] = input.substr(998 + k, 1);
    EXPECT_EQ(dir.files(), expected);
}

// Joining BASE.[0-9][0-9][0-9] after a shorter run over an earlier series
// took in the earlier run's higher pieces without a word.
TEST(OutputSeries, StalePieceAfterTheSeriesIsNamed)
{
    const std::string note = "Note: out.004 is not part of this series: it was left by an earlier run.\n";
    // Three pieces end at out.003, so the name looked at is out.004; a file at out.005, past a
    // gap, brings no note. The input is left out of the check even when it carries the next name.
    // The note changes neither the status nor the old file.
    const SeriesCase cases[] = {
        {"stale piece", {"in.txt", "out", "/S.004/X"}, "", {{"out.004", OLD}},
         BANNER + announce_pieces("out", 1), note, 0,
         with(with(INPUT, pieces("out", 1)), {{"out.004", OLD}})},
        {"next name free", {"in.txt", "out", "/S.004/X"}, "", {{"out.005", OLD}},
         BANNER + announce_pieces("out", 1), "", 0,
         with(with(INPUT, pieces("out", 1)), {{"out.005", OLD}})},
        {"next name is the input", {"out.004", "out", "/S.004/X"}, "", {{"out.004", DATA}},
         BANNER + announce_pieces("out", 1), "", 0,
         with(with(INPUT, pieces("out", 1)), {{"out.004", DATA}})},
        // sha256sum -c out.sha256 would check an earlier series.
        {"stale checksum list", {"in.txt", "out", "/S.004/X"}, "", {{"out.sha256", OLD}},
         BANNER + announce_pieces("out", 1), "Note: out.sha256 is not part of this series: it was left by an earlier run.\n", 0,
         with(with(INPUT, pieces("out", 1)), {{"out.sha256", OLD}})},
    };
    for (const SeriesCase &c : cases)
        run_case(c);
}

// Exactly 1000 pieces under the disk pause: the next name is this run's
// first piece, no stale one.
TEST(OutputSeries, NoStalePieceNoteWhenTheNextNameIsThisRunsFirstPiece)
{
    TempDir dir;
    // One byte to a piece, so the numbers run from .001 through .999 to .000, and the name after
    // that exists because this run made it.
    std::string input = random_bytes(1000);
    dir.write("in", input);
    FirstPause first = first_pause_in(dir.path(), ".");
    RunResult result = run_splynt(dir, {"in", "./p", "/F/S.001/X"}, " " + first.key + std::string(999, ' '));
    // The text of the first pause is all that may appear here, so a note about .001 would fail the
    // test.
    EXPECT_EQ(result.err, first.err);
    EXPECT_EQ(result.status, 0);
    // 1000 pieces and the input.
    EXPECT_EQ(dir.files().size(), 1001u);
}
