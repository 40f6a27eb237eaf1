// Every example of the README and of the manual's EXAMPLES, run as written
// by the shell with the built splynt first on the PATH, and checked by what
// it promises. A new example without a row here fails the last test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "run_splynt.h"

// Reads a file of the source tree by its path from the root, which is __FILE__ up to its last
// "/tests/": /src/tests/program/x.cc and README.md give /src/README.md. That needs a __FILE__ with
// a directory before tests. A file that cannot be opened comes back as an empty string, so a
// caller has to check that it found something in the text.
static std::string source_file(const std::string &name)
{
    std::string here = __FILE__;
    std::ifstream file(here.substr(0, here.rfind("/tests/")) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs `commands` with sh in `dir`, the built splynt first on the PATH. A
// stick's mount point under /media becomes a directory of the test's own.
static RunResult run_commands(const TempDir &dir, std::string commands, const std::string &answers = "")
{
    // Just the blank before /media/ is replaced: " /media/stick/img" becomes "
    // "$PWD"/media/stick/img", quoted so that a directory with blanks stays one word. A quote now
    // stands before /media/, so the search from the next character on does not find the same place
    // again. A path at the very start of the commands or directly after a quote is left alone.
    for (std::size_t at = commands.find(" /media/"); at != std::string::npos;
         at = commands.find(" /media/", at + 1))
        commands.replace(at, 1, " \"$PWD\"");
    std::string binary = SPLYNT_BINARY;
    // The assignment is a shell line of its own, so it holds for each command that follows,
    // pipelines included. Single quotes keep the binary's directory literal, which must therefore
    // hold no single quote itself; "$PATH" is left for the shell to expand. With several commands
    // the status that comes back is the last one's, unless the commands say set -e.
    std::string path = "PATH='" + binary.substr(0, binary.rfind('/')) + "':\"$PATH\"\n";
    return run_program_in(dir.path(), "sh", {"-c", path + commands}, answers);
}

// `text` as a README code block shows it: each line indented by four
// blanks, empty lines left empty.
static std::string indented(const std::string &text)
{
    // `text` must end with a line feed. Each pass takes one line with its line feed and steps past
    // it; for a last line without one, `end` would be npos, `end + 1` would wrap to 0 and the loop
    // would start over.
    std::string shown;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        // An empty line has its line feed right at `at`, so it gets no blanks: "a\n\nb\n" becomes
        // "    a\n\n    b\n".
        shown += (end == at ? "" : "    ") + text.substr(at, end + 1 - at);
        at = end + 1;
    }
    return shown;
}

// Puts the pieces together in number order from 001 and stops at the first number that is missing.
// A gap thus shortens the result, and no pieces at all give an empty string, so comparing with the
// input also shows that none is lacking.
static std::string joined(const TempDir &dir, const std::string &base)
{
    std::string all;
    for (int k = 1; dir.exists(piece_name(base, k)); ++k)
        all += dir.read(piece_name(base, k));
    return all;
}

// Counts up from 001 to the first missing number, as joined() does; a piece after a gap is not
// counted.
static std::size_t piece_count(const TempDir &dir, const std::string &base)
{
    std::size_t count = 0;
    while (dir.exists(piece_name(base, count + 1)))
        ++count;
    return count;
}

// The example commands exercised below, as the documents write them.
static const std::vector<std::string> &tested_commands()
{
    // Each entry must match, character for character, what documented_commands() takes out of the
    // documents, blanks and quotes included. Being listed runs nothing: the tests below spell out
    // their commands themselves, so a new entry needs a test as well. The cmp, rm and par2 lines
    // are never looked up, since documented_commands() does not collect such lines.
    static const std::vector<std::string> commands = {
        "splynt backup.tar part /S1440/X",
        "cat part.[0-9][0-9][0-9] > backup.tar",
        "cmp backup.tar original/backup.tar",
        "splynt /J/X part.001 backup.tar",
        "mkdir pieces && splynt backup.tar pieces/ /S1.44MB/X",
        "splynt backup.tar pieces/ /S1.44MB/X",
        "splynt mail.txt chunk /S5000/L/X",
        "splynt mail.mbox chunk /S7000/L/X",
        "splynt image.iso /media/stick/img /F/X",
        "splynt disk.img /media/usb/disk /S4294967.295/X",
        "splynt disk.img /media/usb/disk /F/X",
        "splynt download.bin clean /D/X/S999999",
        "splynt firmware.bin clean /N1/D/X && mv clean.001 firmware.bin",
        "splynt old.txt clean /N1/E/X",
        "splynt report.txt",
        "tar cf - project | splynt - backup /S100MB/X",
        "cat backup.[0-9][0-9][0-9] | tar xf -",
        "tar cf - dir | splynt - dir /S1440/X",
        "splynt \"$log\" \"pieces/${log%.log}\" /S1000/L/X",
        "splynt backup.tar part /S1440/V/X",
        "splynt /J/V/X part.001 backup.tar",
        "splynt /J/F/V/X /media/stick/img - | tar xf -",
        "splynt /J/F/V/X /media/usb/disk.001 - | tar xf -",
        "splynt backup.tar part /S1440/R2/X",
        "rm part.002; echo x >> part.004",
        "par2 repair part.par2",
    };
    return commands;
}

// 3,000,000 bytes at 1,440,000 a piece make two full pieces and a third of 120,000. The copy under
// original/ is what cmp compares with, as the documented commands expect it there.
TEST(DocumentedExamples, BackupIntoFloppyPiecesAndJoinedAgain)
{
    TempDir dir;
    std::string input = random_bytes(3000000, 61);
    dir.write("backup.tar", input);
    ASSERT_EQ(mkdir(dir.file("original").c_str(), 0755), 0);
    dir.write("original/backup.tar", input);
    RunResult split = run_commands(dir, "splynt backup.tar part /S1440/X");
    EXPECT_EQ(split.out, BANNER + writing_lines("part", 3));
    EXPECT_EQ(split.status, 0);
    EXPECT_EQ(dir.read("part.001").size(), 1440000u);
    EXPECT_EQ(dir.read("part.002").size(), 1440000u);
    // Emptied first, so that the comparison can succeed only with what cat writes.
    dir.write("backup.tar", "");
    RunResult join = run_commands(dir, "cat part.[0-9][0-9][0-9] > backup.tar\n"
                                       "cmp backup.tar original/backup.tar");
    EXPECT_EQ(join.status, 0) << join.out << join.err;
    // With the file gone, the bytes read below can come only from splynt's own join and not from
    // the cat before it.
    std::remove(dir.file("backup.tar").c_str());
    RunResult joined_again = run_commands(dir, "splynt /J/X part.001 backup.tar");
    EXPECT_EQ(joined_again.status, 0) << joined_again.err;
    EXPECT_EQ(dir.read("backup.tar"), input);
}

TEST(DocumentedExamples, SplitWithAChecksumListCheckedAndJoinedAgain)
{
    TempDir dir;
    std::string input = random_bytes(3000000, 63);
    dir.write("backup.tar", input);
    RunResult split = run_commands(dir, "splynt backup.tar part /S1440/V/X");
    EXPECT_EQ(split.status, 0) << split.err;
    // sha256sum looks up the names in the list from the directory it runs in and prints a line for
    // each, so this exact output also shows that the list holds the three pieces, in order, and
    // nothing else.
    RunResult check = run_commands(dir, "sha256sum -c part.sha256");
    EXPECT_EQ(check.out, "part.001: OK\npart.002: OK\npart.003: OK\n");
    std::remove(dir.file("backup.tar").c_str());
    RunResult join = run_commands(dir, "splynt /J/V/X part.001 backup.tar");
    EXPECT_EQ(join.out, BANNER + "Reading part.001\nReading part.002\nReading part.003\n");
    EXPECT_EQ(join.status, 0) << join.err;
    EXPECT_TRUE(dir.read("backup.tar") == input);
}

TEST(DocumentedExamples, RecoveryFilesRebuildALostAndADamagedPiece)
{
    TempDir dir;
    // par2 is a separate program, asked for its version just to learn whether it can be run.
    // Without it the test is skipped and not failed.
    if (run_program_in(dir.path(), "par2", {"--version"}).status != 0)
        GTEST_SKIP() << "par2 is not installed (Debian's par2)";
    std::string input = random_bytes(6000000, 64);
    dir.write("backup.tar", input);
    RunResult split = run_commands(dir, "splynt backup.tar part /S1440/R2/X");
    // 6,000,000 bytes make four pieces of 1,440,000 and one of 240,000; the recovery files are
    // announced after the pieces.
    EXPECT_EQ(split.out, BANNER + writing_lines("part", 5) + writing("part.par2") + writing("part.vol00+8.par2") +
                             writing("part.vol08+8.par2"));
    EXPECT_EQ(split.status, 0) << split.err;
    // One piece is gone and another is two bytes too long, the "x" and its line feed, so the
    // repair has to deal with both kinds of damage in one run.
    RunResult damage = run_commands(dir, "rm part.002; echo x >> part.004");
    EXPECT_EQ(damage.status, 0);
    RunResult repair = run_commands(dir, "par2 repair part.par2");
    EXPECT_EQ(repair.status, 0) << repair.out;
    // joined() would stop at 001 if 002 were still missing, and the two extra bytes in 004 would
    // show up in the middle, so equality proves both repairs.
    EXPECT_TRUE(joined(dir, "part") == input);
}

// The sticks' pieces lie in one place here; a key at each pause, and the
// last piece of the list ends the join into tar.
TEST(DocumentedExamples, PiecesFromSticksStraightIntoTar)
{
    // These relative paths name the same places that run_commands() makes of /media/stick/img and
    // /media/usb/disk, so the pieces written here are found by the documented join below.
    for (std::string pieces : {"media/stick/img", "media/usb/disk"}) {
        TempDir dir;
        ASSERT_EQ(run_commands(dir, "mkdir -p project media/stick media/usb").status, 0);
        dir.write("project/notes.txt", text_lines(200000, 64));
        ASSERT_EQ(run_commands(dir, "tar cf project.tar project").status, 0);
        RunResult split = run_commands(dir, "splynt project.tar " + pieces + " /S100/V/X");
        ASSERT_EQ(split.status, 0) << split.err;
        // Kept in memory before the directory is removed, so that the file compared at the end can
        // only be one that tar has unpacked from the joined pieces.
        std::string original = dir.read("project/notes.txt");
        ASSERT_EQ(run_commands(dir, "rm -r project").status, 0);
        std::string command = pieces == "media/stick/img" ? "splynt /J/F/V/X /media/stick/img - | tar xf -"
                                                          : "splynt /J/F/V/X /media/usb/disk.001 - | tar xf -";
        // sh hands its input on to the first command of the pipeline, so the keys reach splynt
        // while tar reads the pipe. There is one key more than there are pieces. The status is
        // tar's, as the last of the pipeline; the unpacked file is what vouches for the join.
        RunResult join = run_commands(dir, command, std::string(piece_count(dir, pieces) + 1, 'k'));
        EXPECT_EQ(join.status, 0) << join.err;
        EXPECT_TRUE(dir.read("project/notes.txt") == original) << command;
    }
}

TEST(DocumentedExamples, PiecesInADirectoryOfTheirOwn)
{
    for (const char *command :
         {"mkdir pieces && splynt backup.tar pieces/ /S1.44MB/X", "splynt backup.tar pieces/ /S1.44MB/X"}) {
        TempDir dir;
        std::string input = random_bytes(3000000, 62);
        dir.write("backup.tar", input);
        // The longer command makes the directory itself, and its mkdir would fail if it were there
        // already; the shorter one needs it in place.
        if (std::string(command).starts_with("splynt")) {
            ASSERT_EQ(mkdir(dir.file("pieces").c_str(), 0755), 0);
        }
        RunResult result = run_commands(dir, command);
        // No base name follows the slash, so the pieces are named after the input without its
        // extension: backup.tar gives pieces/backup.001.
        EXPECT_EQ(result.out, BANNER + writing_lines("pieces/backup", 3)) << command;
        EXPECT_EQ(result.status, 0) << command << result.err;
        EXPECT_EQ(dir.read("pieces/backup.001").size(), 1440000u) << command;
        EXPECT_TRUE(joined(dir, "pieces/backup") == input) << command;
    }
}

TEST(DocumentedExamples, MailInPiecesThatEndAtLineEnds)
{
    const std::pair<const char *, std::size_t> cases[] = {
        {"splynt mail.txt chunk /S5000/L/X", 5000000}, {"splynt mail.mbox chunk /S7000/L/X", 7000000}};
    for (const auto &[command, size] : cases) {
        TempDir dir;
        std::string input = text_lines(12000000, 63);
        // The input has to bear the name its command uses; the contents are the same for both.
        dir.write(std::string(command).find("mbox") != std::string::npos ? "mail.mbox" : "mail.txt", input);
        RunResult result = run_commands(dir, command);
        EXPECT_EQ(result.status, 0) << command << result.err;
        std::size_t pieces = piece_count(dir, "chunk");
        EXPECT_GE(pieces, 2u) << command;
        // The last piece is left out because it ends where the input ends. At least two pieces are
        // demanded above, as with one this loop would check nothing.
        for (std::size_t k = 1; k < pieces; ++k) {
            std::string piece = dir.read(piece_name("chunk", k));
            EXPECT_EQ(piece.back(), '\n') << command << " piece " << k;
            EXPECT_LE(piece.size(), size) << command << " piece " << k;
        }
        EXPECT_TRUE(joined(dir, "chunk") == input) << command;
    }
}

// The stick is a directory here: its free space takes the whole image at
// the first disk pause, which one key answers.
TEST(DocumentedExamples, ImagesOntoSticks)
{
    const std::pair<const char *, const char *> cases[] = {
        {"splynt image.iso /media/stick/img /F/X", "stick/img"},
        {"splynt disk.img /media/usb/disk /S4294967.295/X", "usb/disk"},
        {"splynt disk.img /media/usb/disk /F/X", "usb/disk"},
    };
    for (const auto &[command, base] : cases) {
        TempDir dir;
        std::string input = random_bytes(200000, 64);
        std::string image = std::string(command).find("image.iso") != std::string::npos ? "image.iso" : "disk.img";
        dir.write(image, input);
        // The part before the slash is the stick: "stick/img" gives media/stick, the place
        // run_commands() turns /media/stick into. Its parent has to be made first, as mkdir makes
        // one level at a time.
        std::string stick = "media/" + std::string(base).substr(0, std::string(base).find('/'));
        ASSERT_EQ(mkdir(dir.file("media").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dir.file(stick).c_str(), 0755), 0);
        // A bare directory here stands for the stick: the first pause asks.
        FirstPause first = first_pause_in(dir.path(), "");
        RunResult result = run_commands(dir, command, " " + first.key);
        EXPECT_EQ(result.status, 0) << command << result.err;
        // The whole image in piece 001 shows that neither the free space nor the limit,
        // 4,294,967,295 bytes against an image of 200,000, has cut it.
        EXPECT_TRUE(dir.read("media/" + std::string(base) + ".001") == input) << command;
    }
}

TEST(DocumentedExamples, TrimmingASingleOutput)
{
    TempDir dir;
    std::string body = random_bytes(50000, 65);
    // A random last byte could happen to be zero and would then belong to the run that /D drops.
    // With 'x' there the run begins exactly at byte 50,000.
    body.back() = 'x';
    dir.write("download.bin", body + std::string(5000, '\0'));
    dir.write("firmware.bin", body + std::string(5000, '\0'));
    // The literal is in two parts because a hex escape takes in as many hex digits as follow, and
    // the "f" of "filler" is one.
    dir.write("old.txt", "old text\r\n\x1a" "filler after the mark");
    EXPECT_EQ(run_commands(dir, "splynt download.bin clean /D/X/S999999").status, 0);
    EXPECT_TRUE(dir.read("clean.001") == body);
    // The next two commands write clean.001 too. This one is removed by hand; the firmware example
    // moves its own away.
    EXPECT_EQ(unlink(dir.file("clean.001").c_str()), 0);
    EXPECT_EQ(run_commands(dir, "splynt firmware.bin clean /N1/D/X && mv clean.001 firmware.bin").status, 0);
    EXPECT_TRUE(dir.read("firmware.bin") == body);
    EXPECT_EQ(run_commands(dir, "splynt old.txt clean /N1/E/X").status, 0);
    EXPECT_EQ(dir.read("clean.001"), "old text\r\n\x1a");
}

// The README's first dialogue, answered as it shows, and the short form.
TEST(DocumentedExamples, DialogueAsTheReadmeShowsIt)
{
    const std::string screen = BANNER +
                               "Input File = notes.txt\n"
                               "Output Series ([CR] to use Input name) = \n"
                               "Do you want to limit the (S)ize or (N)umber of files? (S/N) S\n"
                               "What is the maximum size in K bytes? 40\n"
                               "Do you want the output files to end on an even page boundary? (Y/N) N\n"
                               "Do you want the output files to end on an even line boundary? (Y/N) Y\n"
                               "Writing notes.001\nWriting notes.002\nWriting notes.003\n";
    // The README writes the empty answer without its blank.
    std::string readme = source_file("README.md");
    // The README indents the dialogue as a code block and shows no blank after the "=" of the
    // unanswered prompt. The nine characters replaced are "name) = " and the line feed.
    std::string without_blank = indented(screen);
    without_blank.replace(without_blank.find("name) = \n"), 9, "name) =\n");
    EXPECT_NE(readme.find("    $ splynt\n" + without_blank), std::string::npos)
        << "the README's dialogue is no longer the one run here";
    TempDir dir;
    dir.write("notes.txt", text_lines(110000, 66));
    // Names and numbers end with a line feed, while S, N and Y are single keys without one. The
    // empty second line accepts the input's name for the series, hence notes.001; 110,000 bytes at
    // 40,000 make three pieces.
    RunResult result = run_commands(dir, "splynt", "notes.txt\n\nS40\nNY");
    EXPECT_EQ(result.out, screen);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(joined(dir, "notes"), dir.read("notes.txt"));

    TempDir asked;
    asked.write("report.txt", text_lines(50000, 67));
    // The input is named on the command line, so the first answer is already the one for the
    // series. 50,000 bytes at 20,000 make three pieces.
    RunResult report = run_commands(asked, "splynt report.txt", "\nS20\nNN");
    EXPECT_EQ(report.status, 0);
    EXPECT_EQ(piece_count(asked, "report"), 3u);
}

TEST(DocumentedExamples, StreamsFromTar)
{
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("project").c_str(), 0755), 0);
    dir.write("project/data.bin", random_bytes(300000, 68));
    dir.write("project/notes.txt", text_lines(20000, 69));
    // The directory is moved aside once tar has read it, so the restore below has to create
    // project anew and can be compared with kept. The status is that of mv; the split is judged by
    // its output and by the restore.
    RunResult split = run_commands(dir, "tar cf - project | splynt - backup /S100MB/X\n"
                                        "mv project kept");
    EXPECT_EQ(split.status, 0) << split.err;
    EXPECT_EQ(split.out, BANNER + writing_lines("backup", 1));
    RunResult restore = run_commands(dir, "cat backup.[0-9][0-9][0-9] | tar xf -");
    EXPECT_EQ(restore.status, 0) << restore.err;
    EXPECT_TRUE(files_in(dir.file("project")) == files_in(dir.file("kept")));

    ASSERT_EQ(mkdir(dir.file("dir").c_str(), 0755), 0);
    dir.write("dir/big.bin", random_bytes(2000000, 70));
    // tar's headers and padding come on top of the 2,000,000 bytes, still well within two pieces
    // of 1,440,000. Listing the archive makes tar read it through, and its status is the one
    // returned.
    RunResult pieces = run_commands(dir, "tar cf - dir | splynt - dir /S1440/X\n"
                                         "cat dir.[0-9][0-9][0-9] | tar tf - >/dev/null");
    EXPECT_EQ(pieces.status, 0) << pieces.err;
    EXPECT_EQ(piece_count(dir, "dir"), 2u);
}

TEST(DocumentedExamples, ScriptThatCutsEveryLog)
{
    // The same text is looked up in the README and then run, so the script shown there cannot
    // drift from the one tested. "${log%.log}" takes the ending off: app.log goes to pieces/app.
    const std::string script = "#!/bin/sh\n"
                               "set -e\n"
                               "mkdir -p pieces\n"
                               "for log in *.log; do\n"
                               "    splynt \"$log\" \"pieces/${log%.log}\" /S1000/L/X\n"
                               "done\n";
    EXPECT_NE(source_file("README.md").find(indented(script)), std::string::npos);
    TempDir dir;
    dir.write("app.log", text_lines(2500000, 71));
    dir.write("db.log", text_lines(900000, 72));
    RunResult run = run_commands(dir, script);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(joined(dir, "pieces/app"), dir.read("app.log"));
    EXPECT_EQ(joined(dir, "pieces/db"), dir.read("db.log"));
    // A second run stops at the first piece that is there already.
    RunResult again = run_commands(dir, script);
    EXPECT_EQ(again.status, 1);
    // The shell sorts *.log, so app.log comes first, and set -e ends the script with splynt's
    // status there. db.log is not tried again, which is why one message is expected.
    EXPECT_EQ(again.err, already_exists("pieces/app.001") + NO_NAMES + USAGE);
}

// The lines of the README's code blocks and of the manual's EXAMPLES that
// run splynt or join its pieces, outside the Windows parts.
static std::vector<std::string> documented_commands()
{
    std::vector<std::string> found;
    auto take = [&](std::string line) {
        // For a line of blanks alone find_first_not_of gives npos, which substr would reject with
        // an exception; min turns it into the length and the line becomes empty.
        line = line.substr(std::min(line.find_first_not_of(' '), line.size()));
        // A remark counts from two blanks and a "#" on, and the blanks before it go too: "splynt
        // a.txt   # why" becomes "splynt a.txt". With one blank the "#" stays part of the command.
        if (std::size_t comment = line.find("  #"); comment != std::string::npos)
            line = line.substr(0, line.find_last_not_of(' ', comment) + 1);
        // The leading blanks are gone by now, so a line from inside a script's loop is taken as
        // well, but the dialogue's "$ splynt" is not.
        bool runs = line.starts_with("splynt ") || line.find("| splynt ") != std::string::npos ||
                    line.starts_with("cat ") || line.starts_with("mkdir pieces &&");
        // Usage lines with their bracketed options look like commands but cannot be run.
        bool syntax = line.find("[/LPEDF") != std::string::npos || line.find("[/FVX]") != std::string::npos;
        if (runs && !syntax && line.find("--help") == std::string::npos)
            found.push_back(line);
    };
    std::istringstream readme(source_file("README.md"));
    bool windows = false;
    for (std::string line; std::getline(readme, line);) {
        // Only a second-level heading changes the state: "### " does not start with "## ", so
        // subsections of the Windows part stay left out.
        if (line.starts_with("## "))
            windows = line == "## Windows";
        if (!windows && line.starts_with("    "))
            take(line);
    }
    // The page's Windows text (for splynt.html) is splynt.exe's: the wine
    // tests run its examples.
    std::istringstream page(source_file("man/splynt.1"));
    bool examples = false, code = false, windows_text = false;
    for (std::string line; std::getline(page, line);) {
        if (line.starts_with(".SH "))
            examples = line == ".SH EXAMPLES";
        // The Windows branch is tested before .EX and .EE, and its lines are dropped even inside
        // an example block, since the text is collected only when all three flags allow it.
        if (line == ".ie \\n[windows] \\{\\")
            windows_text = true;
        else if (windows_text && line == ".\\}")
            windows_text = false;
        else if (line == ".EX" || line == ".EE")
            code = line == ".EX";
        else if (examples && code && !windows_text) {
            // The page writes a minus as "\-". Erasing the backslash leaves "-" at `at`, where the
            // search goes on: "splynt \- backup" becomes "splynt - backup", as listed above.
            for (std::size_t at = line.find("\\-"); at != std::string::npos; at = line.find("\\-", at))
                line.erase(at, 1);
            take(line);
        }
    }
    return found;
}

TEST(DocumentedExamples, EveryExampleOfTheDocumentsIsRunHere)
{
    std::vector<std::string> documented = documented_commands();
    // Documents that could not be read or a changed layout would leave the list empty, and the
    // loop below would then pass without checking anything.
    EXPECT_GE(documented.size(), 10u) << "the examples were not found in the documents";
    // The check goes one way: an entry of tested_commands() that the documents no longer show is
    // not reported.
    for (const std::string &command : documented)
        EXPECT_NE(std::find(tested_commands().begin(), tested_commands().end(), command),
                  tested_commands().end())
            << "an example no test runs: " << command;
}
