#include "platform/disk.h"

#include <sys/statfs.h>

// statfs type of a FAT file system, whose files stop at 4 GiB less a byte.
constexpr long FAT_SUPER_MAGIC = 0x4d44;
constexpr int64_t FAT_LARGEST_FILE = 0xFFFFFFFFLL;

int64_t largest_file_size(FileHandle file)
{
    struct statfs fs;
    if (fstatfs(file, &fs) == 0 && fs.f_type == FAT_SUPER_MAGIC)
        return FAT_LARGEST_FILE;
    return INT64_MAX;
}
