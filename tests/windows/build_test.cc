// What is shipped for Windows: a program that needs only the system's DLLs,
// and the ZIP with it, the manual, the README and the license.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "run_wine.h"
#include "test_data.h"

namespace {

// Linked statically: no libstdc++-6.dll, libgcc_s_seh-1.dll or
// libwinpthread-1.dll to ship beside it.
TEST(WindowsBuild, ProgramImportsOnlyTheSystemsDlls)
{
    EXPECT_EQ(imported_dlls(WINDOWS_SPLYNT),
              (std::vector<std::string>{"bcrypt.dll", "KERNEL32.dll", "msvcrt.dll", "ntdll.dll", "SHELL32.dll"}));
}

// A reader of the few parts of a PE file the resources need: the section
// table, the resource tree, and the version resource's strings.
uint32_t le(const std::string &bytes, std::size_t at, int width)
{
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    return value;
}

// The bytes of resource `type`/`id` (its first language), or empty.
std::string pe_resource(const std::string &exe, uint32_t type, uint32_t id)
{
    const std::size_t pe = le(exe, 0x3C, 4);
    if (exe.compare(pe, 4, std::string("PE\0\0", 4)) != 0 || le(exe, pe + 24, 2) != 0x20B)
        return "";
    const std::size_t sections = le(exe, pe + 6, 2);
    const std::size_t optional = pe + 24;
    const std::size_t table = optional + le(exe, pe + 20, 2);
    const uint32_t rsrc_rva = le(exe, optional + 112 + 2 * 8, 4);
    // File offset of a virtual address.
    auto offset_of = [&](uint32_t rva) -> std::size_t {
        for (std::size_t s = 0; s < sections; ++s) {
            const std::size_t entry = table + s * 40;
            const uint32_t start = le(exe, entry + 12, 4), size = le(exe, entry + 16, 4);
            if (rva >= start && rva < start + size)
                return le(exe, entry + 20, 4) + (rva - start);
        }
        return std::string::npos;
    };
    const std::size_t root = offset_of(rsrc_rva);
    if (root == std::string::npos)
        return "";
    // One level of the tree: the entry for `wanted`, or the first when 0.
    auto step = [&](std::size_t directory, uint32_t wanted) -> uint32_t {
        const std::size_t entries = le(exe, directory + 12, 2) + le(exe, directory + 14, 2);
        for (std::size_t e = 0; e < entries; ++e) {
            const std::size_t entry = directory + 16 + e * 8;
            if (wanted == 0 || le(exe, entry, 4) == wanted)
                return le(exe, entry + 4, 4);
        }
        return 0;
    };
    uint32_t names = step(root, type);
    uint32_t languages = names & 0x80000000 ? step(root + (names & 0x7FFFFFFF), id) : 0;
    uint32_t leaf = languages & 0x80000000 ? step(root + (languages & 0x7FFFFFFF), 0) : 0;
    if (leaf == 0 || (leaf & 0x80000000))
        return "";
    const std::size_t data = offset_of(le(exe, root + leaf, 4));
    return data == std::string::npos ? "" : exe.substr(data, le(exe, root + leaf + 4, 4));
}

std::string utf16(const std::string &ascii)
{
    std::string wide;
    for (char c : ascii)
        wide += std::string{c, '\0'};
    return wide;
}

// The value of `key` in a version resource's string table, as ASCII.
std::string version_string(const std::string &resource, const std::string &key)
{
    std::size_t at = resource.find(utf16(key) + std::string(2, '\0'));
    if (at == std::string::npos)
        return "<no " + key + ">";
    at = (at + 2 * key.size() + 2 + 3) / 4 * 4;
    std::string value;
    for (; at + 1 < resource.size() && le(resource, at, 2) != 0; at += 2)
        value += static_cast<char>(le(resource, at, 2));
    return value;
}

constexpr uint32_t RT_VERSION = 16, RT_MANIFEST = 24;

// Windows shows the version and the copyright in the file's properties, and
// reads the manifest before the program starts.
TEST(WindowsBuild, ProgramCarriesItsVersionAndManifest)
{
    const std::string exe = read_file(WINDOWS_SPLYNT);
    const std::string version = pe_resource(exe, RT_VERSION, 1);
    ASSERT_FALSE(version.empty());
    const std::size_t fixed = version.find("\xBD\x04\xEF\xFE");
    ASSERT_NE(fixed, std::string::npos);
    unsigned major = 0, minor = 0;
    ASSERT_EQ(std::sscanf(SPLYNT_VERSION_TEXT, "%u.%u", &major, &minor), 2);
    const uint32_t high = major << 16 | minor;
    EXPECT_EQ(le(version, fixed + 8, 4), high);      // file version
    EXPECT_EQ(le(version, fixed + 12, 4), 0u);
    EXPECT_EQ(le(version, fixed + 16, 4), high);     // product version
    EXPECT_EQ(le(version, fixed + 20, 4), 0u);
    EXPECT_EQ(version_string(version, "FileVersion"), SPLYNT_VERSION_TEXT);
    EXPECT_EQ(version_string(version, "ProductVersion"), SPLYNT_VERSION_TEXT);
    EXPECT_EQ(version_string(version, "ProductName"), "splynt");
    EXPECT_EQ(version_string(version, "OriginalFilename"), "splynt.exe");
    EXPECT_EQ(version_string(version, "FileDescription"),
              "splynt: cut a file into a numbered series of smaller files");
    const std::string license = read_file(SPLYNT_LICENSE);
    const std::size_t copyright = license.find("\nCopyright ");
    ASSERT_NE(copyright, std::string::npos);
    EXPECT_EQ(version_string(version, "LegalCopyright"),
              license.substr(copyright + 1, license.find('\n', copyright + 1) - copyright - 1));

    const std::string manifest = pe_resource(exe, RT_MANIFEST, 1);
    ASSERT_FALSE(manifest.empty());
    EXPECT_TRUE(manifest.starts_with("<?xml")) << manifest;
    EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
                            "true</longPathAware>"),
              std::string::npos);
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
    // Windows 7, 8, 8.1, and 10 and 11.
    for (const char *id :
         {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
          "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
        EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"") + id + "\"/>"), std::string::npos) << id;
    EXPECT_EQ(manifest.find('@'), std::string::npos) << "a placeholder was left unfilled";
}

bool has_only_crlf_line_ends(const std::string &text)
{
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    return true;
}

// Words a Windows user cannot act on: Linux's package tool, its manual
// reader and its way of joining files, its file systems and mounts, its
// kinds of files and limits, its paths, and what its program alone does.
const char *linux_only_text(const std::string &document)
{
    // The program's own question about a new drive letter says "mounted"
    // on Windows too.
    const std::string text = std::regex_replace(document, std::regex("A disk is\\s+mounted at"), "");
    static const std::pair<std::regex, const char *> words[] = {
        {std::regex("\\bapt(-get)?\\b", std::regex::icase), "apt"},
        {std::regex("man splynt"), "man splynt"},
        {std::regex("\\bcat\\b", std::regex::icase), "cat"},
        {std::regex("\\binodes?\\b", std::regex::icase), "inode"},
        {std::regex("\\bmount(ed|s)?\\b", std::regex::icase), "mount"},
        {std::regex("\\bfuse", std::regex::icase), "FUSE"},
        {std::regex("\\bxfs\\b|\\bext4\\b|\\bbtrfs\\b", std::regex::icase), "XFS, ext4 or btrfs"},
        {std::regex("regular file", std::regex::icase), "regular file"},
        {std::regex("block device", std::regex::icase), "block device"},
        {std::regex("file-size limit", std::regex::icase), "file-size limit"},
        {std::regex("kept for root"), "kept for root"},
        {std::regex("\\.splynt-removing"), ".splynt-removing"},
        {std::regex("(^|[\\s(\"'>])(DIR/|(~|\\.{1,2})?/[a-z]+/)"), "a POSIX path"},
    };
    for (const auto &[word, shown] : words)
        if (std::regex_search(text, word))
            return shown;
    return nullptr;
}

// The text with each run of blanks and line ends as one blank, so a phrase
// is found wherever the lines of the document break it.
std::string with_single_blanks(const std::string &text)
{
    return std::regex_replace(text, std::regex("[ \\r\\n]+"), " ");
}

TEST(WindowsBuild, ZipHoldsTheProgramTheManualTheReadmeAndTheLicenseForWindows)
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

    EXPECT_EQ(files["LICENSE.txt"], with_crlf(read_file(SPLYNT_LICENSE)));
    for (const char *text : {"README.txt", "splynt.html"}) {
        EXPECT_TRUE(has_only_crlf_line_ends(files[text])) << text;
        const char *found = linux_only_text(files[text]);
        EXPECT_EQ(found, nullptr) << text << " holds \"" << found << "\"";
    }
    // How to use it on Windows: drive letters and blanks, /F onto a USB
    // stick, the checksum list, the ways to join, from one folder or from
    // several sticks, what the exit status says.
    const std::string readme = with_single_blanks(files["README.txt"]);
    for (const char *part : {"E:PART /F", "USB stick", "\"D:\\Videos\\Holiday 2026.mp4\"",
                             "/S100000/V/X", "part.sha256", "end with LF", "splynt /J/V part.001",
                             "/V write the checksum list", "/J join a series", "splynt /J E:PART.001 D:\\backup.zip", "/F/V",
                             "copy /b PART.001 + PART.002", "every piece must be in one folder",
                             "copy /y E:PART.*", "exit status 0", "errorlevel", "splynt.html"})
        EXPECT_NE(readme.find(part), std::string::npos) << part;
    // The manual with the Windows text: what --help says, the rules of
    // names, and no POSIX section left.
    const std::string manual = with_single_blanks(files["splynt.html"]);
    for (const char *part : {"See splynt.html for the whole manual.", "a device name",
                             "the disk pause needs a drive letter, as in E:PART", "E:PART", "USB stick",
                             "copy /b", "WINDOWS", "the lines of the checksum list end with LF"})
        EXPECT_NE(manual.find(part), std::string::npos) << part;
    for (const char *part : {"POSIX", "/media/", "SIGPIPE", "signal", "terminal"})
        EXPECT_EQ(manual.find(part), std::string::npos) << part;

    RunResult run = run_wine(dir.path(), folder + "/splynt.exe", {"/X"});
    EXPECT_EQ(run.out, with_crlf(BANNER));
    EXPECT_EQ(run.status, 1);
}

} // namespace
