// Put in front of the disk files of splynt_failing.exe (gcc's -include), so
// that each call whose result they check goes through a stand-in that a
// test can make fail: SPLYNT_FAILING_CALLS holds "CALL FILE N ERROR" items,
// separated by ";", each making the N-th CALL on FILE fail with the Windows
// error ERROR (0 holds it for ever instead, once "held" is on standard
// output). FILE is a name's last component ("p.002"), or a drive ("E:").
// Without the variable every call is the system's own. SPLYNT_CALLS_LOG
// names a file that gets a line for each call (failing_calls.cc).
#pragma once

#include <windows.h>

#define SPLYNT_FAILING_CALLS(apply)                                                                \
    apply(CreateFileW) apply(ReadFile) apply(WriteFile) apply(FlushFileBuffers) apply(CloseHandle) \
        apply(SetEndOfFile) apply(SetFilePointerEx) apply(DeleteFileW) apply(GetFileSizeEx)       \
            apply(GetFileType) apply(GetFileInformationByHandle) apply(GetDiskFreeSpaceExW)        \
                apply(GetFileAttributesW) apply(CreateDirectoryW)

#define SPLYNT_DECLARE_FAILING(call) decltype(call) failing_##call;
SPLYNT_FAILING_CALLS(SPLYNT_DECLARE_FAILING)
#undef SPLYNT_DECLARE_FAILING

#ifndef SPLYNT_SYSTEM_CALLS
#define CreateFileW failing_CreateFileW
#define ReadFile failing_ReadFile
#define WriteFile failing_WriteFile
#define FlushFileBuffers failing_FlushFileBuffers
#define CloseHandle failing_CloseHandle
#define SetEndOfFile failing_SetEndOfFile
#define SetFilePointerEx failing_SetFilePointerEx
#define DeleteFileW failing_DeleteFileW
#define GetFileSizeEx failing_GetFileSizeEx
#define GetFileType failing_GetFileType
#define GetFileInformationByHandle failing_GetFileInformationByHandle
#define GetDiskFreeSpaceExW failing_GetDiskFreeSpaceExW
#define GetFileAttributesW failing_GetFileAttributesW
#define CreateDirectoryW failing_CreateDirectoryW
#endif
