// drive_letters LETTER [UNIX_DIRECTORY]: gives the letter to the directory
// as a removable drive, or with no directory takes the letter away, through
// wine's mount manager, as a stick plugged in or pulled out shows on
// Windows: GetLogicalDrives lists the letter, or no longer. Exit status 1
// when the mount manager refuses.
#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <string>
#include <vector>

// wine's own request to its mount manager (its ddk/mountmgr.h).
struct UnixDrive {
    ULONG size;
    ULONG type;
    ULONG fs_type;
    DWORD serial;
    ULONGLONG unix_dev;
    WCHAR letter;
    USHORT mount_point_offset;
    USHORT device_offset;
    USHORT label_offset;
};
constexpr DWORD DEFINE_UNIX_DRIVE = CTL_CODE(0x6d, 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3)
        return 2;
    std::string directory = argc == 3 ? argv[2] : "";
    std::vector<char> request(sizeof(UnixDrive) + directory.size() + 1);
    auto *drive = reinterpret_cast<UnixDrive *>(request.data());
    drive->size = static_cast<ULONG>(request.size());
    drive->letter = static_cast<WCHAR>(argv[1][0] | 0x20);
    drive->type = directory.empty() ? DRIVE_NO_ROOT_DIR : DRIVE_REMOVABLE;
    if (!directory.empty()) {
        std::memcpy(request.data() + sizeof(UnixDrive), directory.c_str(), directory.size() + 1);
        drive->mount_point_offset = sizeof(UnixDrive);
    }
    HANDLE manager = CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (manager == INVALID_HANDLE_VALUE)
        return 1;
    DWORD returned = 0;
    bool done = DeviceIoControl(manager, DEFINE_UNIX_DRIVE, request.data(), static_cast<DWORD>(request.size()),
                                nullptr, 0, &returned, nullptr);
    CloseHandle(manager);
    return done ? 0 : 1;
}
