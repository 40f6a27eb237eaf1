// splynt.exe on a console: under wine a run on a pseudo-terminal gets one,
// and the keys typed there reach ReadConsoleInputW as key events. What
// wine draws is read back as text (screen_text); the files tell the rest.
#include <gtest/gtest.h>

#include <string>

#include "run_wine.h"

namespace {

const std::string SERIES = "Output Series ([CR] to use Input name) = ";

// Typed characters arrive as their UTF-8 bytes (one beyond U+FFFF as two
// key events), Backspace (DEL on the terminal) takes back a key, arrows and
// function keys type nothing, and the number question passes over letters.
TEST(WindowsConsole, KeysTypeNamesAndAnswers)
{
    TempDir dir;
    const std::string input = text_lines(100000);
    dir.write("in.txt", input);
    SteppedRun run = run_wine_on_terminal(dir.path(), WINDOWS_SPLYNT, {"in.txt"},
                                          {{SERIES, "é中文 x\x7fy😀\r"},
                                           {LIMIT_QUESTION, "\x1b[A\x1bOP\x1b[15~s"},
                                           {SIZE_PROMPT, "4a0\r"},
                                           {PAGE_QUESTION, "n"},
                                           {LINE_QUESTION, "y"}});
    EXPECT_EQ(run.problem, "") << run.out;
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(LIMIT_QUESTION + "S\n" + SIZE_PROMPT + "40\n"), std::string::npos) << run.out;
    // WriteConsoleW shows the name whatever the code page (wine draws a
    // character beyond U+FFFF as two marks).
    EXPECT_NE(run.out.find("Writing é中文 y"), std::string::npos) << run.out;
    std::string joined;
    for (const char *piece : {"é中文 y😀.001", "é中文 y😀.002", "é中文 y😀.003"}) {
        std::string bytes = dir.read(piece);
        EXPECT_FALSE(bytes.empty()) << piece;
        joined += bytes;
        // The pieces before the last end at a line end, as /L asked.
        if (joined.size() < input.size()) {
            EXPECT_EQ(bytes.back(), '\n') << piece;
        }
    }
    EXPECT_EQ(joined, input);
}

// Esc abandons the run with the usage text; Ctrl-C ends it at once. Either
// way the empty piece the run made goes and the status is 1.
TEST(WindowsConsole, EscAndCtrlCEndTheRunAndRemoveItsEmptyPiece)
{
    for (const char *key : {"\x1b", "\x03"}) {
        TempDir dir;
        dir.write("in.txt", "0123456789");
        SteppedRun run = run_wine_on_terminal(dir.path(), WINDOWS_SPLYNT, {"in.txt", "part"},
                                              {{LIMIT_QUESTION, key}});
        EXPECT_EQ(run.problem, "") << run.out;
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_EQ(run.out.find("Syntax: SPLYNT") != std::string::npos, key[0] == '\x1b') << run.out;
        EXPECT_EQ(dir.files().size(), 1u) << run.out;
    }
}

// The key at the disk pause clears the prompt's row (erase_line on a
// console); Ctrl-C there keeps the pieces already written.
TEST(WindowsConsole, CtrlCAtTheDiskPauseKeepsTheFinishedPieces)
{
    TempDir dir;
    dir.write("in.txt", "0123456789");
    WineDrive drive('V', dir.path());
    ASSERT_TRUE(drive.mapped()) << drive.problem();
    SteppedRun run = run_wine_on_terminal(dir.path(), WINDOWS_SPLYNT, {"in.txt"},
                                          {{SERIES, "V:part\r"},
                                           {FLOPPY_QUESTION, "y"},
                                           {FIT_QUESTION, "n"},
                                           {"Insert disk for V:part.001 and press any key.", " "},
                                           {LIMIT_QUESTION, "s"},
                                           {SIZE_PROMPT, ".006\r"},
                                           {PAGE_QUESTION, "n"},
                                           {LINE_QUESTION, "n"},
                                           {"Insert disk for V:part.002 and press any key.", "\x03"}});
    EXPECT_EQ(run.problem, "") << run.out;
    EXPECT_EQ(run.status, 1) << run.out;
    // The key at the pause cleared its row for what follows.
    EXPECT_NE(run.out.find(FIT_QUESTION + "N\n" + LIMIT_QUESTION), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("N\nWriting V:part.001\nInsert disk for V:part.002 and press any key."),
              std::string::npos) << run.out;
    EXPECT_EQ(dir.files(), (std::map<std::string, std::string>{{"in.txt", "0123456789"},
                                                                {"part.001", "012345"}}));
}

} // namespace
