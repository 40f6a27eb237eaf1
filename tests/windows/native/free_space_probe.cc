// free_space_probe FILE_SYSTEM DIRECTORY: creates an empty file in
// DIRECTORY through the program's disk code, with FILE_SYSTEM ("-" for a
// volume that cannot be told) as the volume's answer, and writes
//   free N        what disk_free_space says
//   largest N     what largest_file_size says
//   system N      GetDiskFreeSpaceExW's bytes available on DIRECTORY
// each on a line of its own. Exit status 1 when the file cannot be made.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/disk.h"
#include "platform/text-win32.h"
#include "platform/volume-win32.h"

static std::wstring answer;

std::wstring volume_file_system(const std::wstring &)
{
    return answer;
}

int wmain(int argc, wchar_t **argv)
{
    if (argc != 3)
        return 2;
    answer = std::wstring(argv[1]) == L"-" ? L"" : argv[1];
    std::string directory = to_utf8(argv[2]);
    std::string name = directory + "\\free-space-probe";
    FileHandle file = create_new_file(name);
    if (file == NO_FILE)
        return 1;
    ULARGE_INTEGER available, total, free;
    if (!GetDiskFreeSpaceExW(argv[2], &available, &total, &free))
        available.QuadPart = 0;
    std::printf("free %lld\nlargest %lld\nsystem %llu\n", static_cast<long long>(disk_free_space(file)),
                static_cast<long long>(largest_file_size(file)),
                static_cast<unsigned long long>(available.QuadPart));
    close_file(file);
    delete_file(name);
    return 0;
}
