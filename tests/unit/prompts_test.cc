/*
 * Checks the yes/no, two-key and line prompts key by key. feed_keys supplies the keystrokes, the
 * prompt reads them and echoes to a console held in memory, and written_out and written_err give
 * back what was shown. Where a prompt should end the program, status_when_ended runs it and
 * returns the exit status. Keys that a prompt leaves unread matter as well, since the next prompt
 * would receive them.
 */
#include <gtest/gtest.h>

#include <string>

#include "dialogue/prompts.h"
#include "memory_console.h"
#include "platform/console.h"
#include "program_texts.h"

using namespace std::string_literals;

// Holds the keys typed for one question and everything that must follow from them.
struct ChoiceCase {
    std::string keys;
    bool answer;
    std::string echo;       // after the question
    std::string keys_after; // what is left for the next reader
};

TEST(AskYesNo, TakesOnlyYOrNInEitherCaseAndEchoesItInUpperCase)
{
    const ChoiceCase cases[] = {
        {"x7n", false, "N\n", ""},
        {"n", false, "N\n", ""},
        {"N", false, "N\n", ""},
        {"y", true, "Y\n", ""},
        {"Y", true, "Y\n", ""},
        // Enter, Backspace, blanks and codes above 127 are passed over in silence.
        {"\r\b \t\x03\xd9\xf9y", true, "Y\n", ""},
        // The answer needs no Enter: a following key stays for the next reader.
        {"yn\r", true, "Y\n", "n\r"},
    };
    for (const ChoiceCase &c : cases) {
        feed_keys(c.keys);
        EXPECT_EQ(ask_yes_no("Do you want to stop at the first EOF character?"), c.answer)
            << "keys: " << c.keys;
        EXPECT_EQ(written_out(), "Do you want to stop at the first EOF character? (Y/N) " + c.echo)
            << "keys: " << c.keys;
        std::string left;
        // Reads just as many keys as should be left, so a passing case never reads beyond those
        // fed.
        for (std::size_t i = 0; i < c.keys_after.size(); ++i)
            left += static_cast<char>(read_key());
        EXPECT_EQ(left, c.keys_after) << "keys: " << c.keys;
    }
}

TEST(AskChoice, ShowsBothKeysAndReturnsTrueForTheFirst)
{
    // The y is neither S nor N, so it is skipped and the s answers. Both keys are used up before
    // the next question.
    feed_keys("ys");
    EXPECT_TRUE(ask_choice("Do you want to limit the (S)ize or (N)umber of files?", 'S', 'N'));
    EXPECT_EQ(written_out(), "Do you want to limit the (S)ize or (N)umber of files? (S/N) S\n");
    feed_keys("n");
    EXPECT_FALSE(ask_choice("Limit?", 'S', 'N'));
    EXPECT_EQ(written_out(), "Limit? (S/N) N\n");
}

TEST(AskChoice, EscEchoesItselfThenEndsWithTheUsageText)
{
    // The x is ignored, Esc is echoed with a line end, and the y after it plays no part. The usage
    // text goes to the error output, apart from the question.
    feed_keys("x\x1by");
    EXPECT_EQ(status_when_ended([] { ask_yes_no("Overwrite?"); }), 1);
    EXPECT_EQ(written_out(), "Overwrite? (Y/N) \x1b\n");
    EXPECT_EQ(written_err(), USAGE);
}

TEST(AskChoice, KeysRunningOutActAsEsc)
{
    feed_keys("x");
    EXPECT_EQ(status_when_ended([] { ask_choice("Limit?", 'S', 'N'); }), 1);
    EXPECT_EQ(written_out(), "Limit? (S/N) \x1b\n");
    EXPECT_EQ(written_err(), USAGE);
}

// One line as typed: max is the length in bytes at which it ends by itself, and digits_only lets
// through digits and the point.
struct LineCase {
    const char *name;
    std::size_t max;
    bool digits_only;
    std::string keys;
    std::string line;
    std::string echo;
    std::string keys_after; // what is left for the next reader
};

TEST(ReadLine, EditsAndEchoesAsTheKeysArrive)
{
    // Backspace echoes as back, blank, back, once for each character even if that is several
    // bytes. The length limit looks at what is in the line and not at keys pressed: with max 3,
    // "ab", Backspace, "cd" ends at "acd" without Enter. Some literals are split because a hex
    // escape would swallow a following digit or letter such as 9 or b, and the s suffix keeps text
    // beyond a zero byte.
    const LineCase cases[] = {
        {"digits only", 9, true, "1a2.5\r", "12.5", "12.5\n", ""},
        {"digits only skips signs and control keys", 9, true, "-+,\t\n\x1a" "9\r", "9", "9\n", ""},
        {"max-th key ends the line", 9, true, "1234567890\r", "123456789", "123456789\n", "0\r"},
        {"max-th key leaves Enter", 9, true, "123456789\r", "123456789", "123456789\n", "\r"},
        {"Backspace on an empty line", 63, false, "\b\bab\r", "ab", "ab\n", ""},
        {"Backspace erases", 63, false, "ab\bc\r", "ac", "ab\b \bc\n", ""},
        {"Backspace to empty and beyond", 9, true, "12\b\b\b3\r", "3", "12\b \b\b \b3\n", ""},
        {"Backspace before the max-th key", 3, false, "ab\bcd", "acd", "ab\b \bcd\n", ""},
        {"Enter at once", 63, false, "\r", "", "\n", ""},
        {"control keys in a name", 63, false, "a\t\n\x1a\x03\x07" "b\r", "a\t\n\x1a\x03\x07" "b",
         "a\t\n\x1a\x03\x07" "b\n", ""},
        {"codes above 127 in a name", 63, false, "\xe9t\xe9\r", "\xe9t\xe9", "\xe9t\xe9\n", ""},
        // A character of several UTF-8 bytes used to lose only its last byte.
        {"Backspace erases a whole UTF-8 character", 63, false, "a\xc3\xa9\b\xe4\xb8\xad\bb\r",
         "ab", "a\xc3\xa9\b \b\xe4\xb8\xad\b \bb\n", ""},
        {"Backspace erases one byte that is no UTF-8 character", 63, false, "a\x80\x80\bb\r",
         "a\x80" "b", "a\x80\x80\b \bb\n", ""},
        {"a zero ends the text", 63, false, "ab\0cd\r"s, "ab", "ab\0cd\n"s, ""},
        {"a zero first leaves it empty", 63, false, "\0ab\r"s, "", "\0ab\n"s, ""},
    };
    for (const LineCase &c : cases) {
        feed_keys(c.keys);
        // Old text shows that read_line replaces the string and does not add to it.
        std::string line = "earlier text";
        char first = read_line(line, c.max, c.digits_only);
        EXPECT_EQ(line, c.line) << c.name;
        // The return value is the line's first character, or zero for an empty line, so a caller
        // can test for "nothing typed" directly.
        EXPECT_EQ(first, c.line.empty() ? '\0' : c.line[0]) << c.name;
        EXPECT_EQ(written_out(), c.echo) << c.name;
        std::string left;
        for (std::size_t i = 0; i < c.keys_after.size(); ++i)
            left += static_cast<char>(read_key());
        EXPECT_EQ(left, c.keys_after) << c.name;
    }
}

TEST(ReadLine, EnterAtOnceReturnsZeroAndAnEmptyLine)
{
    feed_keys("\r");
    std::string line = "old";
    EXPECT_EQ(read_line(line, 9, true), '\0');
    EXPECT_EQ(line, "");
}

TEST(ReadLine, EscKeepsTheEchoSoFarThenEndsWithTheUsageText)
{
    // Split so that c and d are not read as part of the hex escape.
    feed_keys("ab\x1b" "cd\r");
    std::string line;
    EXPECT_EQ(status_when_ended([&] { read_line(line, 63, false); }), 1);
    // Unlike the choice prompts, this one echoes neither Esc nor a line end; the text typed before
    // it stays on screen.
    EXPECT_EQ(written_out(), "ab");
    EXPECT_EQ(written_err(), USAGE);
}

TEST(ReadLine, KeysRunningOutActAsEsc)
{
    // No Enter follows, so the line is never finished and the two digits are not taken as an
    // answer.
    feed_keys("12");
    std::string line;
    EXPECT_EQ(status_when_ended([&] { read_line(line, 9, true); }), 1);
    EXPECT_EQ(written_out(), "12");
    EXPECT_EQ(written_err(), USAGE);
}
