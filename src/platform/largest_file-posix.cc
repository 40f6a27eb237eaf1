// Portable POSIX tells no file system's type, so it knows no bound: a FAT
// stick reports its free space and a piece past 4 GiB fails as a write.
#include "platform/disk.h"

int64_t largest_file_size(FileHandle)
{
    return INT64_MAX;
}
