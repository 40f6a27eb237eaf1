// What is shipped for Windows: a program that needs only the system's DLLs,
// and the ZIP with it, the manual, the README and the license.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_wine.h"

namespace {

// Linked statically: no libstdc++-6.dll, libgcc_s_seh-1.dll or
// libwinpthread-1.dll to ship beside it.
TEST(WindowsBuild, ProgramImportsOnlyTheSystemsDlls)
{
    EXPECT_EQ(imported_dlls(WINDOWS_SPLYNT),
              (std::vector<std::string>{"bcrypt.dll", "KERNEL32.dll", "msvcrt.dll", "SHELL32.dll"}));
}

bool has_only_crlf_line_ends(const std::string &text)
{
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    return true;
}

TEST(WindowsBuild, ZipHoldsTheProgramTheManualTheReadmeAndTheLicense)
{
    TempDir dir;
    RunResult unpack = run_program_in(dir.path(), "cmake", {"-E", "tar", "xf", WINDOWS_ZIP});
    ASSERT_EQ(unpack.status, 0) << unpack.err;
    const std::string folder = dir.file(std::string("splynt-") + SPLYNT_VERSION_TEXT + "-win64");
    std::map<std::string, std::string> files = files_in(folder);
    std::vector<std::string> names;
    for (const auto &entry : files)
        names.push_back(entry.first);
    EXPECT_EQ(names, (std::vector<std::string>{"LICENSE.txt", "README.txt", "splynt.exe", "splynt.html"}));

    EXPECT_TRUE(has_only_crlf_line_ends(files["README.txt"]));
    EXPECT_TRUE(has_only_crlf_line_ends(files["LICENSE.txt"]));
    EXPECT_NE(files["LICENSE.txt"].find("MIT"), std::string::npos);
    // How to use it on Windows: a drive letter, and /F onto a USB stick.
    for (const std::string &text : {files["README.txt"], files["splynt.html"]}) {
        EXPECT_NE(text.find("E:PART"), std::string::npos);
        EXPECT_NE(text.find("USB stick"), std::string::npos);
    }
    EXPECT_NE(files["splynt.html"].find("WINDOWS"), std::string::npos);

    RunResult run = run_wine(dir.path(), folder + "/splynt.exe", {"/X"});
    EXPECT_EQ(run.out, with_crlf(BANNER));
    EXPECT_EQ(run.status, 1);
}

} // namespace
