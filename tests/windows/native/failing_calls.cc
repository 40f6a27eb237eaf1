// The stand-ins of failing_calls.h: each counts its calls per planned
// failure and fails the one planned, or calls the system.
#define SPLYNT_SYSTEM_CALLS
#include "failing_calls.h"

#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct PlannedFailure {
    std::string call;
    std::wstring file;
    int occurrence = 1;
    DWORD error = ERROR_IO_DEVICE;
    int seen = 0;
};

// The hashing threads read the input beside the copy: one lock for the
// counts and for the names of the open handles.
std::mutex lock;
std::map<HANDLE, std::wstring> opened;

std::vector<PlannedFailure> read_plan()
{
    std::vector<PlannedFailure> plan;
    const char *text = std::getenv("SPLYNT_FAILING_CALLS");
    std::istringstream items(text ? text : "");
    std::string item;
    while (std::getline(items, item, ';')) {
        std::istringstream fields(item);
        PlannedFailure failure;
        std::string file;
        if (!(fields >> failure.call >> file >> failure.occurrence >> failure.error))
            continue;
        failure.file.assign(file.begin(), file.end());
        plan.push_back(failure);
    }
    return plan;
}

std::vector<PlannedFailure> &plan()
{
    static std::vector<PlannedFailure> planned = read_plan();
    return planned;
}

// Whether `path` names `file`: its last component, or the drive it is the
// root of, in any case.
bool names(std::wstring path, const std::wstring &file)
{
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    if (path.size() < file.size())
        return false;
    std::size_t start = path.size() - file.size();
    if (start > 0 && path[start - 1] != L'\\' && path[start - 1] != L'/' && path[start - 1] != L':')
        return false;
    for (std::size_t k = 0; k < file.size(); ++k)
        if (std::towlower(path[start + k]) != std::towlower(file[k]))
            return false;
    return true;
}

// With SPLYNT_CALLS_LOG set, each call goes into that file as "CALL NAME",
// to find which of its kind a test should make fail.
void log_call(const char *call, const std::wstring &path)
{
    static const char *log = std::getenv("SPLYNT_CALLS_LOG");
    if (!log)
        return;
    if (FILE *file = std::fopen(log, "a")) {
        std::fprintf(file, "%s %ls\n", call, path.c_str());
        std::fclose(file);
    }
}

// A call planned with error 0 does not fail: it says "held" on standard
// output and waits for ever, so that a test can end the run while it is in
// that call.
[[noreturn]] void hold_call()
{
    DWORD put = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "held\r\n", 6, &put, nullptr);
    for (;;)
        Sleep(INFINITE);
}

// True, with the planned error set, when this call of `call` on `path` is
// one planned to fail.
bool fails(const char *call, const std::wstring &path)
{
    bool hold = false;
    {
        std::lock_guard<std::mutex> held(lock);
        log_call(call, path);
        for (PlannedFailure &failure : plan())
            if (failure.call == call && names(path, failure.file) && ++failure.seen == failure.occurrence) {
                if (failure.error != ERROR_SUCCESS) {
                    SetLastError(failure.error);
                    return true;
                }
                hold = true;
            }
    }
    if (hold)
        hold_call();
    return false;
}

std::wstring name_of(HANDLE handle)
{
    std::lock_guard<std::mutex> held(lock);
    auto found = opened.find(handle);
    return found == opened.end() ? std::wstring() : found->second;
}

bool fails_on(const char *call, HANDLE handle)
{
    return fails(call, name_of(handle));
}

} // namespace

HANDLE WINAPI failing_CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                  DWORD disposition, DWORD flags, HANDLE model)
{
    if (fails("CreateFileW", name))
        return INVALID_HANDLE_VALUE;
    HANDLE handle = CreateFileW(name, access, share, security, disposition, flags, model);
    if (handle != INVALID_HANDLE_VALUE) {
        std::lock_guard<std::mutex> held(lock);
        opened[handle] = name;
    }
    return handle;
}

BOOL WINAPI failing_ReadFile(HANDLE file, LPVOID buffer, DWORD length, LPDWORD got, LPOVERLAPPED where)
{
    return !fails_on("ReadFile", file) && ReadFile(file, buffer, length, got, where);
}

BOOL WINAPI failing_WriteFile(HANDLE file, LPCVOID buffer, DWORD length, LPDWORD put, LPOVERLAPPED where)
{
    return !fails_on("WriteFile", file) && WriteFile(file, buffer, length, put, where);
}

BOOL WINAPI failing_FlushFileBuffers(HANDLE file)
{
    return !fails_on("FlushFileBuffers", file) && FlushFileBuffers(file);
}

// The handle goes either way, as a close that fails still ends it.
BOOL WINAPI failing_CloseHandle(HANDLE handle)
{
    bool failing = fails_on("CloseHandle", handle);
    {
        std::lock_guard<std::mutex> held(lock);
        opened.erase(handle);
    }
    DWORD error = GetLastError();
    BOOL closed = CloseHandle(handle);
    if (!failing)
        return closed;
    SetLastError(error);
    return FALSE;
}

BOOL WINAPI failing_SetEndOfFile(HANDLE file)
{
    return !fails_on("SetEndOfFile", file) && SetEndOfFile(file);
}

BOOL WINAPI failing_SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER at, DWORD method)
{
    return !fails_on("SetFilePointerEx", file) && SetFilePointerEx(file, distance, at, method);
}

BOOL WINAPI failing_DeleteFileW(LPCWSTR name)
{
    return !fails("DeleteFileW", name) && DeleteFileW(name);
}

BOOL WINAPI failing_GetFileSizeEx(HANDLE file, PLARGE_INTEGER size)
{
    return !fails_on("GetFileSizeEx", file) && GetFileSizeEx(file, size);
}

// Its failure is FILE_TYPE_UNKNOWN with an error set.
DWORD WINAPI failing_GetFileType(HANDLE file)
{
    return fails_on("GetFileType", file) ? FILE_TYPE_UNKNOWN : GetFileType(file);
}

BOOL WINAPI failing_GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info)
{
    return !fails_on("GetFileInformationByHandle", file) && GetFileInformationByHandle(file, info);
}

BOOL WINAPI failing_GetDiskFreeSpaceExW(LPCWSTR directory, PULARGE_INTEGER available, PULARGE_INTEGER total,
                                        PULARGE_INTEGER free)
{
    return !fails("GetDiskFreeSpaceExW", directory) && GetDiskFreeSpaceExW(directory, available, total, free);
}

DWORD WINAPI failing_GetFileAttributesW(LPCWSTR name)
{
    return fails("GetFileAttributesW", name) ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(name);
}

BOOL WINAPI failing_CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES security)
{
    return !fails("CreateDirectoryW", name) && CreateDirectoryW(name, security);
}
