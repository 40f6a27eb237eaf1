// wine_probe VERB ...: one thing wine passes to or from a Windows program,
// written to standard output with CR LF line ends, as Windows programs do.
//   args A B ...   each argument on a line of its own, in brackets
//   stdin          the kind of standard input on standard error, its bytes on standard output
//   free PATH      GetDiskFreeSpaceExW's bytes available, then the volume's file system or "-"
//   create PATH    creates PATH with CREATE_NEW: "created" or "error N"
//   exit N         ends with ExitProcess(N)
//   sleep MS       waits MS milliseconds, then ends with status 0
#include <windows.h>

#include <cstdlib>
#include <string>

static std::string to_utf8(const std::wstring &text)
{
    int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                     nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length,
                        nullptr, nullptr);
    return bytes;
}

// Raw bytes, so the C runtime adds no CR of its own.
static void write_to(DWORD which, const std::string &bytes)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(which), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

static void line(const std::string &text)
{
    write_to(STD_OUTPUT_HANDLE, text + "\r\n");
}

static const char *handle_kind(HANDLE handle)
{
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode))
        return "console";
    switch (GetFileType(handle)) {
    case FILE_TYPE_DISK: return "disk";
    case FILE_TYPE_PIPE: return "pipe";
    case FILE_TYPE_CHAR: return "char";
    default: return "unknown";
    }
}

static int copy_stdin()
{
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    write_to(STD_ERROR_HANDLE, std::string(handle_kind(in)) + "\r\n");
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0)
        write_to(STD_OUTPUT_HANDLE, std::string(buffer, got));
    return 0;
}

static int show_free_space(const wchar_t *path)
{
    ULARGE_INTEGER available, total, free;
    if (!GetDiskFreeSpaceExW(path, &available, &total, &free)) {
        line("error " + std::to_string(GetLastError()));
        return 1;
    }
    line(std::to_string(available.QuadPart));
    wchar_t root[MAX_PATH], file_system[MAX_PATH];
    bool known = GetVolumePathNameW(path, root, MAX_PATH) &&
                 GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, nullptr, file_system, MAX_PATH);
    line(known ? to_utf8(file_system) : "-");
    return 0;
}

static int create_new(const wchar_t *path)
{
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        line("error " + std::to_string(GetLastError()));
        return 1;
    }
    DWORD written = 0;
    WriteFile(file, "probe\r\n", 7, &written, nullptr);
    CloseHandle(file);
    line("created");
    return 0;
}

int wmain(int argc, wchar_t **argv)
{
    std::wstring verb = argc > 1 ? argv[1] : L"";
    if (verb == L"args") {
        for (int i = 2; i < argc; ++i) {
            // Appended, not "[" + ...: g++ 12 warns wrongly (-Wrestrict) on that.
            std::string text = "[";
            text += to_utf8(argv[i]);
            line(text + "]");
        }
        return 0;
    }
    if (verb == L"stdin")
        return copy_stdin();
    if (verb == L"free" && argc == 3)
        return show_free_space(argv[2]);
    if (verb == L"create" && argc == 3)
        return create_new(argv[2]);
    if (verb == L"exit" && argc == 3)
        ExitProcess(static_cast<UINT>(std::wcstoul(argv[2], nullptr, 0)));
    if (verb == L"sleep" && argc == 3) {
        Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 0)));
        return 0;
    }
    write_to(STD_ERROR_HANDLE, "usage: wine_probe args|stdin|free|create|exit|sleep ...\r\n");
    return 2;
}
