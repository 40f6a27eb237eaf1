#include "platform/process.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/disk.h"
#include "platform/text-win32.h"

#include <shellapi.h>

// A standard handle that is missing at start reads and writes as NUL, so
// no console text goes astray and no key comes from elsewhere.
static void open_standard_handles()
{
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        HANDLE handle = GetStdHandle(which);
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
            continue;
        handle = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            ExitProcess(1);
        SetStdHandle(which, handle);
        if (which == STD_OUTPUT_HANDLE)
            note_standard_output_closed();
    }
}

// Ctrl-C, Ctrl-Break, a closed console window or the end of the session,
// at any moment: the console gets its mode back and a failing run's empty
// output goes, as when a run fails. The handler runs on a thread of its own.
static BOOL WINAPI on_console_event(DWORD)
{
    leave_raw_mode();
    remove_empty_last_output();
    ExitProcess(1);
}

void setup_process()
{
    open_standard_handles();
    // A drive with no disk in it fails the call (error 9 for an output)
    // instead of stopping the run with a message box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

// The wide command line split as the system splits it, each argument in
// UTF-8; the C runtime's own argv holds only what the code page can.
const char *const *program_arguments(int &count, char **argv)
{
    static std::vector<std::string> arguments;
    static std::vector<const char *> pointers;
    int wide_count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &wide_count);
    if (wide == nullptr)
        return argv;
    arguments.reserve(static_cast<std::size_t>(wide_count));
    for (int i = 0; i < wide_count; ++i)
        arguments.push_back(to_utf8(wide[i]));
    LocalFree(wide);
    std::transform(arguments.begin(), arguments.end(), std::back_inserter(pointers),
                   [](const std::string &argument) { return argument.c_str(); });
    pointers.push_back(nullptr);
    count = wide_count;
    return pointers.data();
}

int64_t elapsed_milliseconds()
{
    return static_cast<int64_t>(GetTickCount64());
}
