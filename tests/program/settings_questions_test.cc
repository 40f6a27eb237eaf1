/*
 * Runs splynt with piped answers and compares what it prints, its exit status and the files it
 * leaves with what each row expects. Tables of rows feed run_case, which puts the input in its own
 * temporary directory, starts the program and checks the results. The expected files come mostly
 * from pieces(), the expected text from the prompts joined with the echoed keys in the order the
 * questions appear. Finished dialogues must end with status 0, abandoned ones with status 1 and
 * the input as the only file.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "run_splynt.h"

// Short names for the texts in the rows below.
static const std::string &LIMIT = LIMIT_QUESTION;
static const std::string &SIZE = SIZE_PROMPT;
static const std::string &COUNT = COUNT_PROMPT;
// This question and the duplicates one are expected when the answers lead to a single output, the
// page and line questions when they lead to a series. Within each pair, Y to the first means the
// second is not asked.
static const std::string &EOF_MARK = EOF_QUESTION;
static const std::string &DUPLICATES = DUPLICATES_QUESTION;
static const std::string &PAGE = PAGE_QUESTION;
static const std::string &LINE = LINE_QUESTION;

// The lines announcing out.001 to out.00`count`.
static std::string written(std::size_t count)
{
    return writing_lines("out", count);
}

// `input` cut after each of the given lengths, the rest in the last piece.
static std::map<std::string, std::string> pieces(const std::string &input,
                                                 const std::vector<std::size_t> &lengths)
{
    // The input stays in the expected map because run_case compares the whole directory, so a run
    // that changed or removed it would fail.
    std::map<std::string, std::string> files{{"in", input}};
    std::size_t at = 0;
    std::size_t number = 1;
    for (std::size_t length : lengths) {
        files[piece_name("out", number++)] = input.substr(at, length);
        at += length;
    }
    // The last piece is added even when nothing is left, so the caller leaves its length out: 2500
    // bytes with {1000, 1000} give 1000, 1000 and 500. Empty input with no lengths gives one empty
    // out.001.
    files[piece_name("out", number)] = input.substr(at);
    return files;
}

// A whole run: arguments after "in out", the input, the piped answers, and
// what must come out. `dialogue` is standard output after the banner.
struct DialogueCase {
    const char *name;
    std::vector<std::string> options;
    std::string input;
    // A carriage return here stands for Enter; the expected dialogue shows it as a line feed.
    // Letters that answer a choice are echoed in upper case, whichever case was sent.
    std::string answers;
    std::string dialogue;
    std::string err;
    std::map<std::string, std::string> files;
};

// The status is a parameter, not a field, because all rows of one table share it. The checks are
// EXPECT, not ASSERT, so one failing row still reports all four results and the rows after it
// still run.
static void run_case(const DialogueCase &c, int status)
{
    TempDir dir;
    dir.write("in", c.input);
    std::vector<std::string> arguments{"in", "out"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    RunResult result = run_splynt(dir, arguments, c.answers);
    EXPECT_EQ(result.out, BANNER + c.dialogue) << c.name;
    EXPECT_EQ(result.err, c.err) << c.name;
    EXPECT_EQ(result.status, status) << c.name;
    EXPECT_EQ(dir.files(), c.files) << c.name;
}

static const std::string BYTES_1000 = random_bytes(1000, 7);
static const std::string BYTES_2500 = random_bytes(2500, 8);
// A form feed after a line feed, both within reach of a 10-byte cut.
static const std::string PAGED = "ab\ncd\fefghijklmn";

TEST(SettingsQuestions, LimitAnswersSetTheSizeOrTheNumberOfPieces)
{
    const std::string bytes_1200 = random_bytes(1200, 9);
    const std::string bytes_1001 = random_bytes(1001, 10);
    const std::string bytes_2000 = random_bytes(2000, 11);
    const std::string bytes_3000 = random_bytes(3000, 12);
    const std::string finishing = PAGE + "N\n" + LINE + "N\n";
    // A size without a unit counts in thousands of bytes: 0.5 cuts 1200 bytes into 500, 500 and
    // 200. A number of files becomes a piece size rounded up: 1000 bytes in 3 files give 334, 334
    // and 332. In the last row the ninth key ends the size at 000000001, so the 5 and the Enter
    // reach the page question, which ignores them before taking N.
    const DialogueCase cases[] = {
        {"size after ignored keys", {}, BYTES_2500, "xq7\r-s1\rNN",
         LIMIT + "S\n" + SIZE + "1\n" + finishing + written(3), "", pieces(BYTES_2500, {1000, 1000})},
        {"number", {}, BYTES_1000, "n3\rnn",
         LIMIT + "N\n" + COUNT + "3\n" + finishing + written(3), "", pieces(BYTES_1000, {334, 334})},
        {"zero and empty size read again without a new prompt", {}, bytes_1200, "S0\r\r0.5\rNN",
         LIMIT + "S\n" + SIZE + "0\n\n0.5\n" + finishing + written(3), "",
         pieces(bytes_1200, {500, 500})},
        {"size keys other than digits, point and units ignored", {}, bytes_3000, "Sa1-.x5 q\rNN",
         LIMIT + "S\n" + SIZE + "1.5\n" + finishing + written(2), "", pieces(bytes_3000, {1500})},
        {"number 2.5 read as 2", {}, bytes_1001, "N2.5\rNN",
         LIMIT + "N\n" + COUNT + "2.5\n" + finishing + written(2), "", pieces(bytes_1001, {501})},
        {"number 0 and 40000 read again", {}, BYTES_1000, "N0\r40000\r4\rNN",
         LIMIT + "N\n" + COUNT + "0\n40000\n4\n" + finishing + written(4), "",
         pieces(BYTES_1000, {250, 250, 250})},
        {"nine-key number ends without Enter", {}, BYTES_1000, "N000000003NN",
         LIMIT + "N\n" + COUNT + "000000003\n" + finishing + written(3), "",
         pieces(BYTES_1000, {334, 334})},
        {"keys after a nine-key size go to the next question", {}, bytes_2000, "S0000000015\rNN",
         LIMIT + "S\n" + SIZE + "000000001\n" + finishing + written(2), "",
         pieces(bytes_2000, {1000})},
    };
    for (const DialogueCase &c : cases)
        run_case(c, 0);
}

// The size question takes the units of /S, and the number question none.
TEST(SettingsQuestions, SizeAnswerMayCarryAUnit)
{
    const std::string bytes_3000 = random_bytes(3000, 13);
    const std::string finishing = PAGE + "N\n" + LINE + "N\n";
    const std::string single = EOF_MARK + "N\n" + DUPLICATES + "N\n";
    // KiB counts 1024 bytes, so 1.5KiB cuts at 1536, while k counts 1000. 5GB is larger than the
    // input, which makes a single output and brings its pair of questions. 9999999TB is almost
    // 10^19 bytes, above the 63-bit limit of about 9.22 x 10^18.
    const DialogueCase cases[] = {
        {"binary unit with decimals", {}, bytes_3000, "S1.5KiB\rNN",
         LIMIT + "S\n" + SIZE + "1.5KiB\n" + finishing + written(2), "", pieces(bytes_3000, {1536})},
        {"bytes, lower case", {}, bytes_3000, "S800b\rNN",
         LIMIT + "S\n" + SIZE + "800b\n" + finishing + written(4), "",
         pieces(bytes_3000, {800, 800, 800})},
        {"past 32 bits", {}, bytes_3000, "S5GB\rNN", LIMIT + "S\n" + SIZE + "5GB\n" + single + written(1),
         "", pieces(bytes_3000, {})},
        {"rounds to 0 bytes, read again", {}, bytes_3000, "S0.5B\r1k\rNN",
         LIMIT + "S\n" + SIZE + "0.5B\n1k\n" + finishing + written(3), "",
         pieces(bytes_3000, {1000, 1000})},
        // Nine keys end the answer; the Enter after them is an empty answer.
        {"past 63 bits, read again", {}, bytes_3000, "S9999999TB\r2\rNN",
         LIMIT + "S\n" + SIZE + "9999999TB\n\n2\n" + finishing + written(2), "",
         pieces(bytes_3000, {2000})},
        {"no unit letters for a number of files", {}, bytes_3000, "N2k\rNN",
         LIMIT + "N\n" + COUNT + "2\n" + finishing + written(2), "", pieces(bytes_3000, {1500})},
    };
    for (const DialogueCase &c : cases)
        run_case(c, 0);
}

TEST(SettingsQuestions, FinishingAnswersTakeEffectInThePieces)
{
    // The literal is split because d, e and f are hex digits and would otherwise be read as part
    // of the \x1a escape.
    const std::string marked = "abc\x1a" "defzzz";
    // The mark is the fourth of ten bytes and is kept, so stopping there writes 4 bytes and leaves
    // out 6. For PAGED, .01 means cuts of at most 10 bytes: page ends cut after the form feed at
    // 6; line ends cut after the line feed at 3, then at the full 10 bytes since no other line
    // feed follows.
    const DialogueCase cases[] = {
        {"single output, both no", {}, marked, "S1\rNN",
         LIMIT + "S\n" + SIZE + "1\n" + EOF_MARK + "N\n" + DUPLICATES + "N\n" + written(1), "",
         pieces(marked, {})},
        {"single output, stop at the mark", {}, marked, "S1\rY",
         LIMIT + "S\n" + SIZE + "1\n" + EOF_MARK + "Y\n" + written(1), mark_note(4, 6),
         {{"in", marked}, {"out.001", "abc\x1a"}}},
        {"single output, drop the trailing run", {}, marked, "S1\rny",
         LIMIT + "S\n" + SIZE + "1\n" + EOF_MARK + "N\n" + DUPLICATES + "Y\n" + written(1),
         dropped_note(3, "7a"), {{"in", marked}, {"out.001", "abc\x1a" "def"}}},
        {"one file asked for is a single output", {}, marked, "N1\rY",
         LIMIT + "N\n" + COUNT + "1\n" + EOF_MARK + "Y\n" + written(1), mark_note(4, 6),
         {{"in", marked}, {"out.001", "abc\x1a"}}},
        {"series, page ends", {}, PAGED, "S.01\rY",
         LIMIT + "S\n" + SIZE + ".01\n" + PAGE + "Y\n" + written(2), "", pieces(PAGED, {6})},
        {"series, line ends", {}, PAGED, "S.01\rNY",
         LIMIT + "S\n" + SIZE + ".01\n" + PAGE + "N\n" + LINE + "Y\n" + written(3),
         cut_inside_note("out.002", 9), pieces(PAGED, {3, 10})},
        {"series, plain cuts", {}, PAGED, "S.01\rNN",
         LIMIT + "S\n" + SIZE + ".01\n" + PAGE + "N\n" + LINE + "N\n" + written(2), "",
         pieces(PAGED, {10})},
        {"empty input with a size is no single output", {}, "", "S1\rNN",
         LIMIT + "S\n" + SIZE + "1\n" + PAGE + "N\n" + LINE + "N\n" + written(1), "",
         pieces("", {})},
    };
    for (const DialogueCase &c : cases)
        run_case(c, 0);
}

TEST(SettingsQuestions, AnyOptionArgumentSkipsTheFinishingQuestions)
{
    // Answers run out after the limit: a finishing question would end the run.
    const std::string size_asked = LIMIT + "S\n" + SIZE + ".01\n";
    // The 4095 and 4096 lengths include the slash. Only the rejected argument leaves the finishing
    // questions in place, so its answers alone carry NN. In the /LQ row the unknown letter also
    // cancels L: the cut stays at 10 instead of moving to the line end at 3.
    const DialogueCase cases[] = {
        {"lone slash", {"/"}, PAGED, "S.01\r", size_asked + written(2), "", pieces(PAGED, {10})},
        {"unknown letter only", {"/Q"}, PAGED, "S.01\r", size_asked + written(2),
         UNKNOWN_OPTION + unknown_options("/Q", "Q"), pieces(PAGED, {10})},
        {"an argument that sets nothing for its unknown letter", {"/LQ"}, PAGED, "S.01\r",
         size_asked + written(2), UNKNOWN_OPTION + unknown_options("/LQ", "Q"), pieces(PAGED, {10})},
        {"line letter", {"/l"}, PAGED, "S.01\r", size_asked + written(3), cut_inside_note("out.002", 9),
         pieces(PAGED, {3, 10})},
        {"4095 characters still count", {"/" + std::string(4094, 'P')}, PAGED, "S.01\r",
         size_asked + written(2), "", pieces(PAGED, {6})},
        {"4096 characters are rejected whole", {"/" + std::string(4095, 'P')}, PAGED, "S.01\rNN",
         size_asked + PAGE + "N\n" + LINE + "N\n" + written(2), NAME_TOO_LONG, pieces(PAGED, {10})},
        {"a size option skips both kinds", {"/S1"}, BYTES_1000, "", written(1), "",
         pieces(BYTES_1000, {})},
        {"256 option arguments do not wrap the count to 0", std::vector<std::string>(256, "/"),
         PAGED, "S.01\r", size_asked + written(2), "", pieces(PAGED, {10})},
    };
    for (const DialogueCase &c : cases)
        run_case(c, 0);
}

TEST(SettingsQuestions, EscOrTheEndOfTheAnswersAbandonsEveryQuestion)
{
    struct StopCase {
        const char *name;
        std::string input;
        std::string answers;  // before the Esc or the end
        std::string dialogue; // before the echo of the Esc, if any
        bool choice;          // a two-key question echoes the Esc and a line feed
    };
    // The input size picks the questions reached after S1: 1000 bytes fit in one piece and lead to
    // the end-of-file question, 2500 bytes make a series and lead to the page question.
    const StopCase cases[] = {
        {"limit", BYTES_1000, "xq", LIMIT, true},
        {"size line", BYTES_1000, "S12", LIMIT + "S\n" + SIZE + "12", false},
        {"size line after a zero", BYTES_1000, "S0\r", LIMIT + "S\n" + SIZE + "0\n", false},
        {"number line", BYTES_1000, "N5", LIMIT + "N\n" + COUNT + "5", false},
        {"number line after 40000", BYTES_1000, "N40000\r", LIMIT + "N\n" + COUNT + "40000\n", false},
        {"end-of-file question", BYTES_1000, "S1\r", LIMIT + "S\n" + SIZE + "1\n" + EOF_MARK, true},
        {"duplicates question", BYTES_1000, "S1\rN",
         LIMIT + "S\n" + SIZE + "1\n" + EOF_MARK + "N\n" + DUPLICATES, true},
        {"page question", BYTES_2500, "S1\r", LIMIT + "S\n" + SIZE + "1\n" + PAGE, true},
        {"line question", BYTES_2500, "S1\rN", LIMIT + "S\n" + SIZE + "1\n" + PAGE + "N\n" + LINE, true},
    };
    for (const StopCase &c : cases) {
        for (const std::string stop : {"\x1b", ""}) {
            // The same echo is expected for both stops, since running out of answers counts as an
            // Esc and prints one too.
            std::string echo = c.choice ? "\x1b\n" : "";
            // Standard error must hold just the usage text, and no piece may exist, whichever
            // question was abandoned.
            DialogueCase run{c.name, {}, c.input, c.answers + stop, c.dialogue + echo, USAGE,
                             {{"in", c.input}}};
            // Both runs of a row share its name, so the trace tells which stop failed.
            SCOPED_TRACE(stop.empty() ? "answers end" : "Esc");
            run_case(run, 1);
        }
    }
}
