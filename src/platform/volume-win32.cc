/*
 * Goes from the directory to its volume's root and from there to the file system's name; a failure
 * of either call gives an empty string.
 */
#include "platform/volume-win32.h"

#include <vector>

#include <windows.h>

std::wstring volume_file_system(const std::wstring &directory)
{
    // GetVolumeInformationW takes only a volume's root.
    std::vector<wchar_t> root(directory.size() + 2);
    if (!GetVolumePathNameW(directory.c_str(), root.data(), static_cast<DWORD>(root.size())))
        return std::wstring();
    wchar_t name[MAX_PATH + 1];
    if (!GetVolumeInformationW(root.data(), nullptr, 0, nullptr, nullptr, nullptr, name, MAX_PATH + 1))
        return std::wstring();
    return name;
}
