#include "platform/disk.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

// statfs type of a FAT file system, whose files stop at 4 GiB less a byte,
// and of a FUSE mount, whose driver only the mount table names.
constexpr long FAT_SUPER_MAGIC = 0x4d44;
constexpr long FUSE_SUPER_MAGIC = 0x65735546;
constexpr int64_t FAT_LARGEST_FILE = 0xFFFFFFFFLL;

// True when the mount that holds `file` is a FUSE FAT driver's: the mount
// table's line for its device gives the type after its " - ".
static bool is_fuse_fat(FileHandle file)
{
    struct stat st;
    FILE *table = fstat(file, &st) == 0 ? std::fopen("/proc/self/mountinfo", "re") : nullptr;
    if (!table)
        return false;
    char device[32];
    std::snprintf(device, sizeof device, " %u:%u ", major(st.st_dev), minor(st.st_dev));
    char line[8192];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, table)) {
        const char *type = std::strstr(line, " - ");
        const char *at = std::strstr(line, device);
        found = type && at && at < type && std::strncmp(type + 3, "fuse.fusefat ", 13) == 0;
    }
    std::fclose(table);
    return found;
}

int64_t largest_file_size(FileHandle file)
{
    struct statfs fs;
    if (fstatfs(file, &fs) != 0)
        return INT64_MAX;
    if (fs.f_type == FAT_SUPER_MAGIC || (fs.f_type == FUSE_SUPER_MAGIC && is_fuse_fat(file)))
        return FAT_LARGEST_FILE;
    return INT64_MAX;
}
