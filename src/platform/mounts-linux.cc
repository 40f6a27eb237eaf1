// What is mounted, from the kernel's table of this process's mounts.
#include "platform/disk.h"

#include <cstdio>
#include <sstream>

// A field of the table, with the escapes the kernel writes for a blank, a
// tab, a line feed and a backslash (\040, \011, \012, \134) undone.
static bool is_octal_escape(const std::string &field, std::size_t at)
{
    return field[at] == '\\' && at + 3 < field.size() && field[at + 1] >= '0' && field[at + 1] <= '3' &&
           field[at + 2] >= '0' && field[at + 2] <= '7' && field[at + 3] >= '0' && field[at + 3] <= '7';
}

static std::string unescaped_field(const std::string &field)
{
    std::string plain;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (is_octal_escape(field, i)) {
            plain.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
        } else {
            plain.push_back(field[i]);
        }
    }
    return plain;
}

// Each line: the mount's number, its parent's, the device, the root within
// the file system, the mount point, and more that is not needed here.
std::vector<MountedDisk> mounted_disks()
{
    std::vector<MountedDisk> disks;
    FILE *table = std::fopen("/proc/self/mountinfo", "re");
    if (!table)
        return disks;
    char line[8192];
    while (std::fgets(line, sizeof line, table)) {
        std::istringstream fields(line);
        std::string mount, parent, device, root, place;
        if (fields >> mount >> parent >> device >> root >> place)
            disks.push_back(MountedDisk{unescaped_field(place), mount});
    }
    std::fclose(table);
    return disks;
}
