// Portable POSIX has no table of what is mounted: a disk mounted under
// another name than the series' is never offered, and the disk prompt
// comes again until the disk is where the series names it.
#include "platform/disk.h"

std::vector<MountedDisk> mounted_disks()
{
    return {};
}
