// Whole-program runs of the way back: the checksum list a split writes with
// /V, and the join (/J) that puts a series together again and checks it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "pipe_run.h"
#include "run_splynt.h"

namespace {

const std::string OUTPUT_PROMPT = "Output File = ";
const std::string NOT_FOR_JOIN = "A join takes no /S, /N, /L, /P, /E, /D or /R option\a\n";

// The join announces a piece before it checks its bytes, so a damaged piece has this line and then
// its error, while a missing piece has no such line.
std::string reading(const std::string &name)
{
    return "Reading " + name + "\n";
}

// "Reading BASE.NNN" for the numbers `from` to `to`.
std::string reading_lines(const std::string &base, std::size_t from, std::size_t to)
{
    std::string lines;
    // Both ends are included: 5 to 8 gives the four lines for .005, .006, .007 and .008. A `to`
    // below `from` gives an empty string.
    for (std::size_t k = from; k <= to; ++k)
        lines += reading(piece_name(base, k));
    return lines;
}

// Expected right after the line of the last piece that was there, as the missing one is never
// announced.
std::string missing(const std::string &name)
{
    return name + " is missing from the series\a\n";
}

// Expected after the piece's own "Reading" line, since its bytes must be read before the digest
// can be compared.
std::string damaged(const std::string &name)
{
    return name + " does not match the checksum list\a\n";
}

// The pieces BASE.NNN in the directory `path`, in number order, joined.
std::string pieces_joined(const std::string &path, const std::string &base, std::size_t *count = nullptr)
{
    std::string joined;
    std::size_t pieces = 0;
    // A piece name is the base, a dot and three digits, hence the length of base plus 4. For
    // "part", "part.001" has 8 characters and passes, while "part.sha256" and "in" fail on length
    // and "part.txt" would fail on the digits. Bytes are joined in the order files_in gives; with
    // zero-padded numbers, name order and number order agree.
    for (const auto &[name, bytes] : files_in(path))
        if (name.size() == base.size() + 4 && name.compare(0, base.size() + 1, base + ".") == 0 &&
            name.find_first_not_of("0123456789", base.size() + 1) == std::string::npos) {
            joined += bytes;
            ++pieces;
        }
    // The count is optional, for callers that need the number of pieces as well as their bytes.
    if (count)
        *count = pieces;
    return joined;
}

// The names of the files in `dir`, in order, with a blank between.
std::string file_names(const TempDir &dir)
{
    std::string names;
    for (const auto &[name, bytes] : dir.files())
        names += (names.empty() ? "" : " ") + name;
    return names;
}

// The line sha256sum writes for a file `name` that holds `bytes`.
std::string sha256sum_line(const std::string &name, const std::string &bytes)
{
    TempDir model;
    model.write(name, bytes);
    return run_program_in(model.path(), "sha256sum", {name}).out;
}

// A series of four pieces with its list: part.001 to part.004 of `input`.
std::string split_with_list(const TempDir &dir, const std::string &base = "part")
{
    // The size matters: 150000 bytes under /S40 make three full pieces and a shorter fourth. The
    // join tests expect lines for pieces 1 to 4, so a change here must be carried into them.
    std::string input = text_lines(150000, 7);
    dir.write("in", input);
    RunResult split = run_splynt(dir, {"in", base, "/S40/V/X"});
    // An ASSERT would not compile here, because it returns without a value and this function
    // returns a string. A failed split is therefore recorded and the caller goes on.
    EXPECT_EQ(split.status, 0) << split.err;
    return input;
}

} // namespace

TEST(Checksums, EverySplitWritesTheListSha256sumWritesAndChecks)
{
    struct ListCase {
        const char *name;
        std::vector<std::string> arguments;
        std::string input;
        bool piped;
        std::string base;   // the series, as the list is named after it
        std::size_t first;  // number of the first piece
    };
    std::string text = text_lines(130000, 3);
    std::string big = random_bytes(10000000, 5);
    const ListCase cases[] = {
        {"size", {"in", "part", "/S40/V/X"}, text, false, "part", 1},
        {"line ends", {"in", "part", "/S40/L/V/X"}, text, false, "part", 1},
        {"number of files", {"in", "part", "/N3/V/X"}, text, false, "part", 1},
        {"one piece", {"in", "part", "/S200/V/X"}, text, false, "part", 1},
        {"empty input", {"in", "part", "/S40/V/X"}, "", false, "part", 1},
        {"standard input", {"-", "part", "/S40/V/X"}, text, true, "part", 1},
        {"series from .005", {"in", "part.005", "/S40/V/X"}, text, false, "part", 5},
        {"series in a directory", {"in", "sub/part", "/S40/V/X"}, text, false, "sub/part", 1},
        {"unusual name", {"in", "a b\\c", "/S40/V/X"}, text, false, "a b\\c", 1},
        // More pieces than are hashed at once, and pieces whose bytes all
        // pass through memory (/E) or partly (/D, /P).
        {"many pieces", {"in", "part", "/S1/V/X"}, text, false, "part", 1},
        {"end-of-file mark rule", {"in", "part", "/S40/E/V/X"}, text, false, "part", 1},
        {"trailing duplicates rule", {"in", "part", "/S40/D/V/X"}, text, false, "part", 1},
        {"page ends", {"in", "part", "/S40/P/V/X"}, text, false, "part", 1},
        {"pieces of megabytes", {"in", "part", "/S3000/V/X"}, big, false, "part", 1},
        {"megabytes from standard input", {"-", "part", "/S3000/V/X"}, big, true, "part", 1},
    };
    for (const ListCase &c : cases) {
        TempDir dir;
        dir.write("in", c.input);
        mkdir(dir.file("sub").c_str(), 0755);
        RunResult result = run_splynt(dir, c.arguments, c.piped ? c.input : "");
        EXPECT_EQ(result.err, "") << c.name;
        ASSERT_EQ(result.status, 0) << c.name;
        std::string where = dir.path();
        std::string base = c.base;
        if (std::size_t slash = base.rfind('/'); slash != std::string::npos) {
            where = dir.file(base.substr(0, slash));
            base = base.substr(slash + 1);
        }
        std::size_t count = 0;
        EXPECT_TRUE(pieces_joined(where, base, &count) == c.input) << c.name;
        std::vector<std::string> names;
        for (std::size_t k = c.first; k < c.first + count; ++k)
            names.push_back(piece_name(base, k));
        EXPECT_EQ(read_file(where + "/" + base + ".sha256"),
                  run_program_in(where, "sha256sum", names).out + list_end(true, count, c.input.size()))
            << c.name;
        RunResult check = run_program_in(where, "sha256sum", {"--strict", "-c", base + ".sha256"});
        EXPECT_EQ(check.status, 0) << c.name << ": " << check.out << check.err;
    }
}

// Under the disk pause with the same disk left in, the list written after
// each piece is this run's own and grows, without a question.
TEST(Checksums, TheSameDiskKeptAtThePauseKeepsOneGrowingList)
{
    TempDir dir;
    mkdir(dir.file("sub").c_str(), 0755);
    dir.write("in", text_lines(130000, 3));
    FirstPause first = first_pause_in(dir.path(), "sub");
    RunResult result = run_splynt(dir, {"in", "sub/part", "/F/S40/V/X"}, "k" + first.key + "kkk");
    EXPECT_EQ(result.err, first.err);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(dir.read("sub/part.sha256"),
              run_program_in(dir.file("sub"), "sha256sum", {"part.001", "part.002", "part.003", "part.004"}).out +
                  list_end(true, 4, 130000));
}

// The list's name is settled before the first piece is written. Batch mode therefore stops with
// nothing made, and declining the name moves the pieces along with the list to the new series
// name.
TEST(Checksums, AListInTheWayIsAskedAboutAndInBatchModeNothingIsWritten)
{
    struct ExistingListCase {
        const char *name;
        std::vector<std::string> arguments;
        std::string answers;
        std::string out;  // after the banner
        std::string err;
        int status;
        bool kept;        // the list in the way is still there
    };
    // In "nother\r" the first key, n, answers the overwrite question, and "other" with Return
    // answers the prompt for a new series name. The list in the way then stays, as the new one is
    // other.sha256.
    const ExistingListCase cases[] = {
        {"batch", {"in", "part", "/S40/V/X"}, "", "",
         already_exists("part.sha256") + WRITE_ERROR + "splynt: part.sha256: File exists\n", 1, true},
        {"written over", {"in", "part", "/S40/V"}, "y", OVERWRITE_QUESTION + "Y\n" + deleted("part.sha256") +
             writing_lines("part", 4), already_exists("part.sha256"), 0, false},
        {"declined", {"in", "part", "/S40/V"}, "nother\r", OVERWRITE_QUESTION + "N\n" + SERIES_PROMPT +
             "other\n" + writing_lines("other", 4), already_exists("part.sha256"), 0, true},
    };
    for (const ExistingListCase &c : cases) {
        TempDir dir;
        std::string input = text_lines(150000, 7);
        dir.write("in", input);
        // This text could not come from a split, so finding it again at the end proves that the
        // old list was left alone.
        dir.write("part.sha256", "kept\n");
        RunResult result = run_splynt(dir, c.arguments, c.answers);
        EXPECT_EQ(result.out, BANNER + c.out) << c.name;
        EXPECT_EQ(result.err, c.err) << c.name;
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(dir.read("part.sha256") == "kept\n", c.kept) << c.name;
        if (c.status != 0) {
            EXPECT_FALSE(dir.exists("part.001")) << c.name << ": no piece before the list is sure";
        }
    }
}

// A piece name declined ends its series, and the list begun for it goes too.
TEST(Checksums, ADeclinedSeriesLeavesNoListBehind)
{
    TempDir dir;
    dir.write("in", text_lines(100000, 8));
    dir.write("part.001", "kept");
    RunResult result = run_splynt(dir, {"in", "part", "/S40/V"}, "nother\r");
    EXPECT_EQ(result.out, BANNER + OVERWRITE_QUESTION + "N\n" + SERIES_PROMPT + "other\n" + writing_lines("other", 3));
    EXPECT_EQ(result.err, already_exists("part.001"));
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(dir.exists("part.sha256"));
    EXPECT_EQ(dir.read("part.001"), "kept");
    EXPECT_EQ(dir.read("other.sha256"),
              run_program_in(dir.path(), "sha256sum", {"other.001", "other.002", "other.003"}).out +
                  list_end(true, 3, 100000));
}

// The list names each piece once it is closed, under a "so far" line: a
// piece this short is hashed as it is written, so a split stopped on its
// way leaves a list of exactly its whole pieces.
TEST(Checksums, TheListIsTrueWhileTheSplitRunsAndAfterItIsStopped)
{
    TempDir dir;
    std::string input = random_bytes(70000, 21);
    PipeRun run(dir, {"-", "part", "/S40/V/X"});
    run.type(input);
    // Standard output is a pipe, which holds the "Writing" lines back: the
    // list itself shows where the split is.
    std::string list = sha256sum_line("part.001", input.substr(0, 40000)) + list_end(false, 1, 40000);
    ASSERT_TRUE(wait_until([&] { return dir.exists("part.sha256") && dir.read("part.sha256") == list; }))
        << (dir.exists("part.sha256") ? dir.read("part.sha256") : "no list");
    run.send_signal(SIGTERM);
    RunResult result = run.finish();
    EXPECT_EQ(result.status, 128 + SIGTERM);
    EXPECT_EQ(dir.read("part.sha256"), list);
    EXPECT_TRUE(dir.read("part.001") == input.substr(0, 40000));
    RunResult check = run_program_in(dir.path(), "sha256sum", {"--strict", "-c", "part.sha256"});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
}

// Longer pieces are hashed on threads of their own while the copy goes on:
// the list names each piece once its digest is made, and at the latest
// once the next piece is closed, so a split stopped on its way leaves a
// list of its whole pieces, all but perhaps the last.
TEST(Checksums, AStoppedSplitListsEveryWholePieceButPerhapsTheLast)
{
    TempDir dir;
    std::string input = random_bytes(250000, 23);
    PipeRun run(dir, {"-", "part", "/S100/V/X"});
    run.type(input);
    auto listed = [&](std::size_t pieces) {
        std::string list;
        for (std::size_t k = 0; k < pieces; ++k)
            list += sha256sum_line("part.00" + std::to_string(k + 1), input.substr(k * 100000, 100000));
        return list + list_end(false, pieces, pieces * 100000);
    };
    // The third piece is open once the second is closed and listed.
    ASSERT_TRUE(wait_until([&] { return dir.exists("part.003"); }));
    run.send_signal(SIGTERM);
    RunResult result = run.finish();
    EXPECT_EQ(result.status, 128 + SIGTERM);
    std::string list = dir.read("part.sha256");
    EXPECT_TRUE(list == listed(1) || list == listed(2)) << list;
    EXPECT_EQ(dir.read("part.002"), input.substr(100000, 100000));
}

// A run refused or stopped before its first piece is whole leaves no list
// (nor empty piece) behind: the corrected run is not stopped by "already
// exists".
TEST(Checksums, ARunThatFailsBeforeItsFirstPieceLeavesNoList)
{
    struct FailedCase {
        const char *name;
        std::vector<std::string> arguments;
        std::string err; // how standard error begins; "" when the run is stopped by a signal
    };
    const FailedCase cases[] = {
        {"no limit in batch mode", {"in", "part", "/V/X"}, NO_LIMIT},
        {"too many pieces", {"in", "part.998", "/S40/V/X"}, PAST_999},
        {"stopped in the first piece", {"-", "part", "/S40/V/X"}, ""},
    };
    for (const FailedCase &c : cases) {
        TempDir dir;
        std::string input = random_bytes(100000, 22);
        dir.write("in", input);
        if (c.err.empty()) {
            PipeRun run(dir, c.arguments);
            run.type(input.substr(0, 1000));
            ASSERT_TRUE(wait_until([&] { return dir.exists("part.sha256"); })) << c.name;
            run.send_signal(SIGTERM);
            EXPECT_EQ(run.finish().status, 128 + SIGTERM) << c.name;
        } else {
            RunResult refused = run_splynt(dir, c.arguments);
            EXPECT_TRUE(refused.err.starts_with(c.err)) << c.name << ": " << refused.err;
            EXPECT_EQ(refused.status, 1) << c.name;
        }
        EXPECT_EQ(file_names(dir), "in") << c.name;
        RunResult corrected = run_splynt(dir, {"in", "part", "/S40/V/X"});
        EXPECT_EQ(corrected.err, "") << c.name;
        EXPECT_EQ(corrected.status, 0) << c.name;
    }
}

// Each way of splitting is joined again from a file and from a pipe, with and without a list, into
// a file and to standard output. The pieces on disk are the reference for the join, because some
// options leave bytes of the input out.
TEST(Join, BringsBackWhatEverySplitMade)
{
    struct JoinCase {
        const char *name;
        std::string input;
        std::string split_options;
        // False for /E and /D, which drop part of these inputs. The pieces are then not compared
        // with the input, but the join must still equal the pieces.
        bool keeps_every_byte; // the pieces hold the whole input
    };
    std::string marked = text_lines(90000, 5);
    // Byte 26 is Ctrl-Z, the DOS end-of-file mark. It stands at offset 70000, inside the second
    // piece, with text on both sides of it.
    marked[70000] = 26;
    const JoinCase cases[] = {
        {"size", random_bytes(150000), "/S40", true},
        {"number of files", random_bytes(150000), "/N7", true},
        {"line ends", text_lines(150000, 9), "/S40/L", true},
        {"page ends", paged_text(150000, 30, 2), "/S40/P", true},
        {"end-of-file mark", marked, "/S40/E", false},
        {"trailing duplicates", text_lines(60000, 4) + std::string(5000, '\0'), "/S40/D", false},
        {"empty input", "", "/S40", true},
    };
    for (const JoinCase &c : cases)
        for (bool piped : {false, true})
            for (bool listed : {false, true}) {
                std::string label = std::string(c.name) + (piped ? ", from a pipe" : "") +
                                    (listed ? ", with the list" : "");
                TempDir dir;
                dir.write("in", c.input);
                std::string flags = c.split_options + (listed ? "/V" : "") + "/X";
                // Index 1 is the letter after the slash, so this matches "/N7". It skips the case
                // before anything is run.
                if (piped && c.split_options[1] == 'N')
                    continue; // a number of files needs a length
                RunResult split = run_splynt(dir, {piped ? "-" : "in", "part", flags}, piped ? c.input : "");
                ASSERT_EQ(split.status, 0) << label << ": " << split.err;
                std::size_t count = 0;
                std::string pieces = pieces_joined(dir.path(), "part", &count);
                if (c.keeps_every_byte) {
                    EXPECT_TRUE(pieces == c.input) << label;
                }
                // /J/V refuses a series without a list, so the verified round is run just for
                // listed splits.
                for (std::string verify : {"", "/V"}) {
                    if (!listed && !verify.empty())
                        continue;
                    // This run names the first piece and puts the options first; the one to
                    // standard output gives the bare base name and puts them last. Both spellings
                    // must find the same series.
                    RunResult joined = run_splynt(dir, {"/J" + verify + "/X", "part.001", "out"});
                    EXPECT_EQ(joined.err, "") << label << verify;
                    EXPECT_EQ(joined.status, 0) << label << verify;
                    EXPECT_EQ(joined.out, BANNER + reading_lines("part", 1, count)) << label << verify;
                    EXPECT_TRUE(dir.read("out") == pieces) << label << verify;
                    // The next round writes "out" again, and under /X an existing output is
                    // refused, so it must be removed here.
                    std::remove(dir.file("out").c_str());
                    // To standard output, with every text on standard error.
                    RunResult dashed = run_splynt(dir, {"part", "-", "/J" + verify + "/X"});
                    // With "-" as output the banner and the "Reading" lines move to standard
                    // error, which leaves nothing but the joined bytes on standard output.
                    EXPECT_EQ(dashed.err, BANNER + reading_lines("part", 1, count)) << label << verify;
                    EXPECT_EQ(dashed.status, 0) << label << verify;
                    EXPECT_TRUE(dashed.out == pieces) << label << verify;
                }
            }
}

TEST(Join, BeginsWhereTheSeriesBeginsAndTakesTheListsLastPieceAsItsEnd)
{
    // The list names its pieces without their directory.
    for (std::string directory : {"", "d/"})
        for (std::string verify : {"", "/V"}) {
            SCOPED_TRACE("in \"" + directory + "\"" + verify);
            TempDir dir;
            std::string input = random_bytes(150000, 8);
            dir.write("in", input);
            mkdir(dir.file("d").c_str(), 0755);
            std::string base = directory + "part";
            ASSERT_EQ(run_splynt(dir, {"in", base + ".005", "/S40/V/X"}).status, 0);
            // A piece beyond the list, as an older run may leave one: the list ends the join.
            dir.write(base + ".009", "older");
            RunResult joined = run_splynt(dir, {base + ".005", "out", "/J" + verify + "/X"});
            EXPECT_EQ(joined.err, "Note: " + base + ".009 is not in " + base + ".sha256: it is not joined.\n");
            EXPECT_EQ(joined.status, 0);
            EXPECT_EQ(joined.out, BANNER + reading_lines(base, 5, 8));
            EXPECT_TRUE(dir.read("out") == input);
        }
}

// The list decides which pieces belong to the series even without /V; /V adds the comparison of
// digests. Either failure ends the run with status 1 and without an output file.
TEST(Join, WithTheListEveryPieceMustBeThereAndWithVerifyMatchIt)
{
    struct DamageCase {
        const char *name;
        std::string verify;
        // A plain function pointer, so the lambdas in the table cannot capture anything and must
        // reach the files through `dir`.
        void (*damage)(const TempDir &);
        // A damaged piece counts here, as it is announced and then fails: 2 for a flipped byte in
        // part.002, but 1 when part.002 is missing.
        std::size_t read_up_to; // the last piece announced
        std::string err;
    };
    const DamageCase cases[] = {
        {"flipped byte", "/V",
         [](const TempDir &dir) {
             std::string piece = dir.read("part.002");
             // The XOR flips one bit and leaves the length as it was, so a check of sizes alone
             // would not notice it.
             piece[1234] ^= 0x20;
             dir.write("part.002", piece);
         },
         2, damaged("part.002")},
        {"truncated piece", "/V",
         [](const TempDir &dir) { dir.write("part.003", dir.read("part.003").substr(0, 39999)); }, 3,
         damaged("part.003")},
        {"missing middle piece", "", [](const TempDir &dir) { std::remove(dir.file("part.002").c_str()); }, 1,
         missing("part.002")},
        {"missing middle piece, verified", "/V",
         [](const TempDir &dir) { std::remove(dir.file("part.002").c_str()); }, 1, missing("part.002")},
        {"stale piece of an older run", "/V",
         [](const TempDir &dir) {
             // An older run's fourth piece stayed where this run's did not arrive.
             TempDir older;
             // 200000 bytes make five pieces, so the older part.004 is a full one of other bytes,
             // in place of this run's shorter last piece.
             older.write("in", random_bytes(200000, 99));
             run_splynt(older, {"in", "part", "/S40/X"});
             dir.write("part.004", older.read("part.004"));
         },
         4, damaged("part.004")},
        {"list names a piece not there", "/V",
         [](const TempDir &dir) {
             // The added line is well formed, with 64 hex digits and two spaces before the name,
             // so it is accepted as an entry. The join reads the four real pieces and then fails
             // on the fifth.
             dir.write("part.sha256", dir.read("part.sha256") + std::string(64, 'a') + "  part.005\n");
         },
         4, missing("part.005")},
        {"list names a piece not there, unverified", "",
         [](const TempDir &dir) {
             // The same line without /V: no digest is compared, yet the entry still makes part.005
             // a required piece.
             dir.write("part.sha256", dir.read("part.sha256") + std::string(64, 'a') + "  part.005\n");
         },
         4, missing("part.005")},
    };
    for (const DamageCase &c : cases)
        for (std::string output : {"out", "-"}) {
            TempDir dir;
            split_with_list(dir);
            c.damage(dir);
            RunResult result = run_splynt(dir, {"/J" + c.verify + "/X", "part.001", output});
            std::string texts = BANNER + reading_lines("part", 1, c.read_up_to);
            // Into a file, the progress goes to standard output and the error to standard error,
            // so joining the two gives the order in time. Into "-", both texts are on standard
            // error, and standard output may already hold bytes of earlier pieces.
            EXPECT_EQ(output == "-" ? result.err : result.out + result.err, texts + c.err)
                << c.name << " into " << output;
            EXPECT_EQ(result.status, 1) << c.name << " into " << output;
            EXPECT_FALSE(dir.exists("out")) << c.name << ": the unfinished output is removed";
        }
}

// Each checksum line's digest as sha256sum writes it: after the backslash that
// marks an escaped name, 64 digits, then two characters before the name.
static void change_each_digest(std::string &list, void (*change)(std::string &line, std::size_t digest))
{
    std::string changed;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find('\n', start);
        std::string line = list.substr(start, end - start);
        if (line[0] != '#')
            change(line, line[0] == '\\' ? 1 : 0);
        changed += line + "\n";
        start = end + 1;
    }
    list = changed;
}

// The join reads the list in every form sha256sum writes or reads: an
// escaped name, the binary-mode marker, capital digits, CR LF line ends.
TEST(Join, TakesTheListInEachFormSha256sumWrites)
{
    struct FormCase {
        const char *name;
        void (*change)(std::string &list);
        bool matches;
    };
    const FormCase cases[] = {
        {"as written", [](std::string &) {}, true},
        {"binary marker",
         [](std::string &list) {
             change_each_digest(list, [](std::string &line, std::size_t digest) { line[digest + 65] = '*'; });
         },
         true},
        {"capital digits",
         [](std::string &list) {
             change_each_digest(list, [](std::string &line, std::size_t digest) {
                 for (std::size_t i = digest; i < digest + 64; ++i)
                     line[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[i])));
             });
         },
         true},
        {"CR LF line ends",
         [](std::string &list) {
             change_each_digest(list, [](std::string &line, std::size_t) { line += "\r"; });
         },
         true},
        // As an editor may leave a list made by hand: no comment, and no line
        // end after its last line.
        {"no line end at the end",
         [](std::string &list) {
             std::string kept;
             for (std::size_t start = 0, end; start < list.size(); start = end + 1) {
                 end = list.find('\n', start);
                 if (list[start] != '#')
                     kept += list.substr(start, end - start + 1);
             }
             kept.pop_back();
             list = kept;
         },
         true},
        {"a digit changed",
         [](std::string &list) {
             std::size_t digit = list[0] == '\\' ? 1 : 0;
             list[digit] = list[digit] == '0' ? '1' : '0';
         },
         false},
    };
    for (const FormCase &c : cases)
        for (std::string base : {"part", "a b\\c"}) {
            TempDir dir;
            std::string input = split_with_list(dir, base);
            std::string list = dir.read(base + ".sha256");
            ASSERT_EQ(list[0] == '\\', base != "part") << "the unusual name is written escaped";
            c.change(list);
            dir.write(base + ".sha256", list);
            RunResult result = run_splynt(dir, {"/J/V/X", piece_name(base, 1), "out"});
            if (c.matches) {
                EXPECT_EQ(result.out, BANNER + reading_lines(base, 1, 4)) << c.name << ", " << base;
                EXPECT_EQ(result.err, "") << c.name << ", " << base;
                EXPECT_EQ(result.status, 0) << c.name << ", " << base;
                EXPECT_TRUE(dir.read("out") == input) << c.name << ", " << base;
            } else {
                EXPECT_EQ(result.out + result.err, BANNER + reading_lines(base, 1, 1) + damaged(piece_name(base, 1)))
                    << c.name << ", " << base;
                EXPECT_EQ(result.status, 1) << c.name << ", " << base;
                EXPECT_FALSE(dir.exists("out")) << c.name << ", " << base;
            }
        }
}

TEST(Join, WithoutAListAGapEndsTheJoinAndALaterPieceIsNoted)
{
    struct GapCase {
        const char *name;
        std::vector<std::size_t> pieces;
        std::size_t joined;
        std::string err;
    };
    const GapCase cases[] = {
        {"whole series", {1, 2, 3}, 3, ""},
        {"gap before a later piece", {1, 2, 4}, 2,
         "Note: part.003 is missing, but a later piece exists: the series may be incomplete.\n"},
        {"gap before the last number", {1, 999}, 1,
         "Note: part.002 is missing, but a later piece exists: the series may be incomplete.\n"},
    };
    for (const GapCase &c : cases) {
        TempDir dir;
        std::string expected;
        for (std::size_t k : c.pieces) {
            std::string bytes = random_bytes(1000 + k, static_cast<unsigned>(k));
            dir.write(piece_name("part", k), bytes);
            if (k <= c.joined)
                expected += bytes;
        }
        RunResult result = run_splynt(dir, {"/J/X", "part", "out"});
        EXPECT_EQ(result.out, BANNER + reading_lines("part", 1, c.joined)) << c.name;
        EXPECT_EQ(result.err, c.err) << c.name;
        EXPECT_EQ(result.status, 0) << c.name;
        EXPECT_TRUE(dir.read("out") == expected) << c.name;
    }
    // An output named as the next number would be read as a piece of itself.
    TempDir next;
    next.write("part.001", "one");
    next.write("part.002", "two");
    RunResult itself = run_splynt(next, {"/J/X", "part", "part.003"});
    EXPECT_EQ(itself.out, BANNER + reading_lines("part", 1, 2));
    EXPECT_EQ(itself.err, WRITE_ERROR + "splynt: part.003: the output is part of the series\n");
    EXPECT_EQ(itself.status, 1);
    EXPECT_FALSE(next.exists("part.003"));

    TempDir dir;
    dir.write("part.001", "one");
    RunResult unlisted = run_splynt(dir, {"/J/V/X", "part", "out"});
    EXPECT_EQ(unlisted.out, BANNER);
    EXPECT_EQ(unlisted.err, "part.sha256 is not there: /V checks against the checksum list\a\n");
    EXPECT_EQ(unlisted.status, 1);
    EXPECT_FALSE(dir.exists("out"));
}

TEST(Join, AnExistingOutputIsWrittenOverOnlyWhenTheUserSaysSo)
{
    struct OverwriteCase {
        const char *name;
        std::vector<std::string> arguments;
        std::string answers;
        std::string out; // after the banner
        std::string err;
        int status;
        std::string output; // the file that holds the join, "" for none
    };
    std::string joined = reading_lines("part", 1, 4);
    const OverwriteCase cases[] = {
        {"batch", {"/J/X", "part", "out"}, "", "", already_exists("out") + NO_NAMES + USAGE, 1, ""},
        {"yes", {"/J", "part", "out"}, "y", OVERWRITE_QUESTION + "Y\n" + deleted("out") + joined,
         already_exists("out"), 0, "out"},
        {"no, then another name", {"/J", "part", "out"}, "nother\r",
         OVERWRITE_QUESTION + "N\n" + OUTPUT_PROMPT + "other\n" + joined, already_exists("out"), 0, "other"},
        {"no, then nothing", {"/J", "part", "out"}, "n\r", OVERWRITE_QUESTION + "N\n" + OUTPUT_PROMPT + "\n",
         already_exists("out"), 1, ""},
        // No piece of the series, nor its list, is ever written to.
        {"the first piece itself", {"/J", "part", "part.001"}, "other\r", "",
         WRITE_ERROR + reason("part.001", "the output is part of the series"), 1, ""},
        {"a later piece", {"/J", "part", "part.003"}, "other\r", "",
         WRITE_ERROR + reason("part.003", "the output is part of the series"), 1, ""},
        {"a later piece, batch", {"/J/X", "part", "part.003"}, "", "",
         WRITE_ERROR + reason("part.003", "the output is part of the series"), 1, ""},
        {"the list, batch", {"/J/X", "part", "part.sha256"}, "", "",
         WRITE_ERROR + reason("part.sha256", "the output is part of the series"), 1, ""},
    };
    for (const OverwriteCase &c : cases) {
        TempDir dir;
        std::string input = split_with_list(dir);
        dir.write("out", "kept");
        std::map<std::string, std::string> pieces = dir.files();
        RunResult result = run_splynt(dir, c.arguments, c.answers);
        EXPECT_EQ(result.out, BANNER + c.out) << c.name;
        EXPECT_EQ(result.err, c.err) << c.name;
        EXPECT_EQ(result.status, c.status) << c.name;
        if (!c.output.empty()) {
            EXPECT_TRUE(dir.read(c.output) == input) << c.name;
        }
        if (c.output != "out") {
            EXPECT_EQ(dir.read("out"), "kept") << c.name;
        }
        for (const auto &[name, bytes] : pieces)
            EXPECT_TRUE(name == "out" || name == c.output || dir.read(name) == bytes) << c.name << ": " << name;
    }
}

TEST(Join, TheDialogueAsksForTheNamesItLacksAndRefusesTheSplitsOptions)
{
    struct DialogueCase {
        const char *name;
        std::vector<std::string> arguments;
        std::string answers;
        std::string out; // after the banner
        std::string err;
        int status;
        bool joined;
    };
    std::string joined = reading_lines("part", 1, 4);
    const DialogueCase cases[] = {
        {"both names", {"/J"}, "part\rout\r", INPUT_PROMPT + "part\n" + OUTPUT_PROMPT + "out\n" + joined, "", 0,
         true},
        {"a first piece not found", {"/J", "nothing"}, "part.001\rout\r",
         INPUT_PROMPT + "part.001\n" + OUTPUT_PROMPT + "out\n" + joined,
         NOT_FOUND + "splynt: nothing.001: No such file or directory\n", 0, true},
        {"empty input name", {"/J"}, "\r", INPUT_PROMPT + "\n", "", 1, false},
        {"empty output name", {"/J", "part"}, "\r", OUTPUT_PROMPT + "\n", "", 1, false},
        {"Esc at the output name", {"/J", "part"}, "ou\x1b", OUTPUT_PROMPT + "ou", USAGE, 1, false},
        {"a typed - is a file", {"/J", "part"}, "-\r", OUTPUT_PROMPT + "-\n" + joined, "", 0, false},
        {"floppy question, no", {"/J"}, "./part\rnout\r",
         INPUT_PROMPT + "./part\n" + FLOPPY_QUESTION + "N\n" + OUTPUT_PROMPT + "out\n" + reading_lines("./part", 1, 4),
         "", 0, true},
        // The output would go with the disk that is changed at each pause.
        {"floppy question, yes", {"/J"}, "./part\ryout\rk",
         INPUT_PROMPT + "./part\n" + FLOPPY_QUESTION + "Y\n" + OUTPUT_PROMPT + "out\n" + insert_disk("./part.001"),
         WRITE_ERROR + reason("out", "the output is on the disk that is changed at each pause"), 1, false},
        {"split options, interactive", {"/J/S40/L", "part", "out"}, "", joined, NOT_FOR_JOIN, 0, true},
        {"split options in batch mode", {"/X/D", "part", "out", "/J"}, "", "", NOT_FOR_JOIN + USAGE, 1, false},
    };
    for (const DialogueCase &c : cases) {
        TempDir dir;
        std::string input = split_with_list(dir);
        RunResult result = run_splynt(dir, c.arguments, c.answers);
        EXPECT_EQ(result.out, BANNER + c.out) << c.name;
        EXPECT_EQ(result.err, c.err) << c.name;
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(dir.exists("out") && dir.read("out") == input, c.joined) << c.name;
        if (std::string(c.name) == "a typed - is a file") {
            EXPECT_TRUE(dir.read("-") == input);
        }
    }
}

// Standard output as the shell opens it: for appending (which the kernel's
// file copy refuses) and on a full device.
TEST(Join, ToStandardOutputAppendedToOrFull)
{
    TempDir dir;
    std::string input = split_with_list(dir);
    dir.write("joined", "head\n");
    // After -c and its command, sh takes the next argument as $0, which passes the program's path
    // without building it into the command text. "head" must survive in front of the joined bytes.
    RunResult appended = run_program_in(dir.path(), "sh", {"-c", "\"$0\" /J/X part - >> joined", SPLYNT_BINARY});
    EXPECT_EQ(appended.err, BANNER + reading_lines("part", 1, 4));
    EXPECT_EQ(appended.status, 0);
    EXPECT_TRUE(dir.read("joined") == "head\n" + input);
    // On Linux each write to /dev/full fails with "No space left on device". The run must stop at
    // the first piece rather than announce the others.
    RunResult full = run_program_in(dir.path(), "sh", {"-c", "\"$0\" /J/X part - > /dev/full", SPLYNT_BINARY});
    EXPECT_EQ(full.err, BANNER + reading("part.001") + WRITE_ERROR +
                            "splynt: standard output: No space left on device\n");
    EXPECT_EQ(full.status, 1);
}

// An option argument with a character that is no option is not used, /J
// included: the run is no join, and its texts stay on standard output.
TEST(Join, AnArgumentThatIsNotUsedAsksForNoJoin)
{
    TempDir dir;
    split_with_list(dir);
    // Not even /X is used: the split's dialogue asks, on standard output.
    RunResult result = run_splynt(dir, {"/JY/X", "part.001", "-"});
    EXPECT_EQ(result.out, BANNER + LIMIT_QUESTION + "\x1b\n");
    EXPECT_EQ(result.status, 1);
    // The name a split would give its first piece here, so its absence shows that nothing was
    // written.
    EXPECT_FALSE(dir.exists("-.001"));
    // The contrast: this argument is used as a whole, so the run is a join and is refused for its
    // /S. As "-" now means standard output, the texts go to standard error.
    RunResult sized = run_splynt(dir, {"/S1KB/J/X", "part.001", "-"});
    EXPECT_EQ(sized.out, "");
    EXPECT_EQ(sized.err, BANNER + NOT_FOR_JOIN + USAGE);
    EXPECT_EQ(sized.status, 1);
}

namespace {

// The lines of a list, each with its line feed.
std::vector<std::string> list_lines(const std::string &list)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < list.size();) {
        std::size_t end = list.find('\n', start);
        lines.push_back(list.substr(start, end - start + 1));
        start = end + 1;
    }
    return lines;
}

std::string unusable(const std::string &reason)
{
    return "part.sha256 cannot be used: " + reason + "\a\n";
}

} // namespace

// A list the join cannot trust ends it before anything is written; one that
// names fewer pieces than there are, with no last line to tell, gets a note.
TEST(Join, TheListSaysWhereTheSeriesEnds)
{
    struct ListCase {
        const char *name;
        std::vector<std::string> arguments;
        std::string (*change)(const std::vector<std::string> &lines); // the four pieces' lines, then the last
        std::string err;
        int status;
    };
    const ListCase cases[] = {
        {"cut inside its last checksum line", {"/J/X", "part", "out"},
         [](const std::vector<std::string> &l) { return l[0] + l[1] + l[2] + l[3].substr(0, 40); },
         unusable("line 4 is not a checksum line of this series"), 1},
        {"its last checksum line lost", {"/J/X", "part", "out"},
         [](const std::vector<std::string> &l) { return l[0] + l[1] + l[2] + l[4]; },
         unusable("line 4 is not a checksum line of this series"), 1},
        {"its last two lines lost", {"/J/X", "part", "out"},
         [](const std::vector<std::string> &l) { return l[0] + l[1] + l[2]; },
         "Note: part.004 is not in part.sha256: it is not joined.\n", 0},
        {"lines reordered", {"/J/V/X", "part", "out"},
         [](const std::vector<std::string> &l) { return l[0] + l[2] + l[1] + l[3] + l[4]; },
         unusable("line 2 is not a checksum line of this series"), 1},
        {"a line given twice", {"/J/X", "part", "out"},
         [](const std::vector<std::string> &l) { return l[0] + l[1] + l[1] + l[2] + l[3] + l[4]; },
         unusable("line 3 is not a checksum line of this series"), 1},
        {"a piece of another series", {"/J/X", "part", "out"},
         [](const std::vector<std::string> &l) { return l[0] + l[1].substr(0, 66) + "other.002\n" + l[2] + l[3] + l[4]; },
         unusable("line 2 is not a checksum line of this series"), 1},
        {"the list of an earlier disk", {"/J/X", "part", "out"},
         [](const std::vector<std::string> &l) { return l[0] + l[1] + list_end(false, 2, 80000); },
         unusable("it is the list of an earlier disk"), 1},
        {"merged from the disks' lists", {"/J/X", "part", "out"},
         [](const std::vector<std::string> &l) {
             // As `cat */part.sha256 | sort -u` would leave it: the disks'
             // lines sorted by digest, every "so far" line first.
             std::vector<std::string> merged = {list_end(false, 1, 40000), list_end(false, 2, 80000),
                                                list_end(false, 3, 120000), l[4]};
             std::vector<std::string> lines(l.begin(), l.begin() + 4);
             std::sort(lines.begin(), lines.end());
             if (lines[0] == l[0] && lines[1] == l[1])
                 std::swap(lines[0], lines[1]);
             std::string text;
             for (const std::string &line : merged)
                 text += line;
             for (const std::string &line : lines)
                 text += line;
             return text;
         },
         "", 1},
        {"a last line that counts wrong", {"/J/X", "part", "out"},
         [](const std::vector<std::string> &l) { return l[0] + l[1] + l[2] + l[3] + list_end(true, 5, 150000); },
         unusable("line 5 is not a checksum line of this series"), 1},
        {"a piece it does not name", {"/J/X", "part.007", "out"},
         [](const std::vector<std::string> &l) { return l[0] + l[1] + l[2] + l[3] + l[4]; },
         unusable("it does not name part.007"), 1},
        {"a total that is wrong", {"/J/X", "part", "out"},
         [](const std::vector<std::string> &l) { return l[0] + l[1] + l[2] + l[3] + list_end(true, 4, 150001); },
         "The pieces joined hold 150000 bytes, but part.sha256 says 150001\a\n", 1},
        {"neither last line, as sha256sum writes it", {"/J/V/X", "part", "out"},
         [](const std::vector<std::string> &l) { return l[0] + l[1] + l[2] + l[3]; }, "", 0},
    };
    for (const ListCase &c : cases) {
        TempDir dir;
        std::string input = split_with_list(dir);
        std::vector<std::string> lines = list_lines(dir.read("part.sha256"));
        ASSERT_EQ(lines.size(), 5u);
        dir.write("part.sha256", c.change(lines));
        dir.write("part.007", "stray");
        RunResult result = run_splynt(dir, c.arguments);
        std::string label = std::string(c.name) + ": " + result.err;
        EXPECT_EQ(result.status, c.status) << label;
        if (std::string(c.name).starts_with("merged")) {
            EXPECT_TRUE(result.err.starts_with("part.sha256 cannot be used: line ")) << label;
        } else {
            EXPECT_EQ(result.err, c.err) << c.name;
        }
        if (c.status == 0) {
            std::size_t count = c.err.empty() ? 4 : 3;
            EXPECT_EQ(result.out, BANNER + reading_lines("part", 1, count)) << c.name;
            EXPECT_TRUE(dir.read("out") == input.substr(0, c.err.empty() ? input.size() : 120000)) << c.name;
        } else {
            EXPECT_FALSE(dir.exists("out")) << c.name;
        }
    }
}

// A series named after its file (backup.tar) begins at backup.000: the
// list says so, and the join begins there whatever piece it is given.
TEST(Join, BeginsAtTheListsFirstPiece)
{
    TempDir dir;
    std::string input = random_bytes(100000, 41);
    dir.write("in", input);
    ASSERT_EQ(run_splynt(dir, {"in", "backup.tar", "/S40/V/X"}).status, 0);
    ASSERT_TRUE(dir.exists("backup.000"));
    RunResult result = run_splynt(dir, {"/J/V/X", "backup.001", "out"});
    EXPECT_EQ(result.err, "Note: the list begins at backup.000: the join starts there.\n");
    EXPECT_EQ(result.out, BANNER + reading_lines("backup", 0, 2));
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(dir.read("out") == input);
}

// A series whose name begins with a point is the split's own: .profile.001
// is of the series .profile, and its list is .profile.sha256.
TEST(Join, TakesADotFileSeries)
{
    TempDir dir;
    std::string input = text_lines(100000, 42);
    mkdir(dir.file("sub").c_str(), 0755);
    dir.write(".profile", input);
    ASSERT_EQ(run_splynt(dir, {".profile", "sub/", "/S40/V/X"}).status, 0);
    ASSERT_TRUE(dir.exists("sub/.profile.sha256"));
    for (std::string given : {"sub/.profile.001", "sub/.profile"}) {
        RunResult result = run_splynt(dir, {"/J/V/X", given, "out"});
        EXPECT_EQ(result.err, "") << given;
        EXPECT_EQ(result.out, BANNER + reading_lines("sub/.profile", 1, 3)) << given;
        EXPECT_EQ(result.status, 0) << given;
        EXPECT_TRUE(dir.read("out") == input) << given;
        std::remove(dir.file("out").c_str());
    }
}

// Standard output as the output takes the joined bytes and nothing else,
// whatever the other arguments are; one that is closed, or that is a piece
// of the series, is refused before anything is written.
TEST(Join, StandardOutputTakesOnlyTheBytesOfAWholeSeries)
{
    TempDir dir;
    std::string input = split_with_list(dir);
    std::string texts = BANNER + reading_lines("part", 1, 4);
    RunResult empty_argument = run_splynt(dir, {"/J/V/X", "part.001", "", "-"});
    EXPECT_EQ(empty_argument.err, texts);
    EXPECT_EQ(empty_argument.status, 0);
    EXPECT_TRUE(empty_argument.out == input);

    ChildLimits closed;
    closed.close_stdout = true;
    RunResult without = run_splynt_limited(dir, {"/J/V/X", "part.001", "-"}, "", closed);
    EXPECT_EQ(without.err, BANNER + WRITE_ERROR + reason("standard output", "standard output is closed"));
    EXPECT_EQ(without.status, 1);

    std::string first = dir.read("part.001");
    for (std::string shell : {"\"$0\" /J/V/X part.001 - >> part.001", "\"$0\" /J/X part.001 - >> part.sha256"}) {
        RunResult appended = run_program_in(dir.path(), "sh", {"-c", shell, SPLYNT_BINARY});
        EXPECT_EQ(appended.err, BANNER + WRITE_ERROR + reason("standard output", "the output is part of the series"))
            << shell;
        EXPECT_EQ(appended.status, 1) << shell;
    }
    EXPECT_TRUE(dir.read("part.001") == first);
    RunResult check = run_program_in(dir.path(), "sha256sum", {"--strict", "-c", "part.sha256"});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
}

// The null device as the output checks the series and keeps nothing: no
// question, and nothing is made or removed, also when the join fails.
TEST(Join, TheNullDeviceChecksAndKeepsNothing)
{
    TempDir dir;
    split_with_list(dir);
    RunResult whole = run_splynt(dir, {"/J/V", "part", "/dev/null"});
    EXPECT_EQ(whole.out, BANNER + reading_lines("part", 1, 4));
    EXPECT_EQ(whole.err, "");
    EXPECT_EQ(whole.status, 0);
    std::string piece = dir.read("part.003");
    piece[10] ^= 1;
    dir.write("part.003", piece);
    RunResult changed = run_splynt(dir, {"/J/V/X", "part", "/dev/null"});
    EXPECT_EQ(changed.err, damaged("part.003"));
    EXPECT_EQ(changed.status, 1);
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}
