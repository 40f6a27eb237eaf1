/*
 * Mounts a tmpfs of a chosen size on a directory, and swaps or removes it on request. mounted_
 * guards every unmount, so a directory this object has not mounted on is left alone.
 */
#include "small_disk.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

SmallDisk::SmallDisk(const std::string &path, int64_t bytes) : path_(path)
{
    mkdir(path_.c_str(), 0755);
    mount_disk(bytes);
}

SmallDisk::~SmallDisk()
{
    unmount_disk();
}

bool SmallDisk::change(int64_t bytes)
{
    unmount_disk();
    mount_disk(bytes);
    return mounted_;
}

void SmallDisk::take_out()
{
    unmount_disk();
}

int64_t SmallDisk::free_space() const
{
    std::string probe = path_ + "/probe";
    // O_EXCL makes a leftover probe fail the measurement with -1. The space is read while the
    // probe exists, so its cost is included.
    int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    struct statvfs vfs;
    int measured = fd < 0 ? -1 : fstatvfs(fd, &vfs);
    if (fd >= 0) {
        close(fd);
        unlink(probe.c_str());
    }
    if (measured != 0)
        return -1;
    return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

void SmallDisk::mount_disk(int64_t bytes)
{
    if (geteuid() != 0) {
        reason_ = "mounting a small tmpfs as a disk needs root";
        return;
    }
    std::string options = "size=" + std::to_string(bytes);
    mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    reason_ = mounted_ ? "" : std::string("cannot mount a tmpfs: ") + std::strerror(errno);
}

void SmallDisk::unmount_disk()
{
    // A plain unmount fails while a file is open; MNT_DETACH then frees the directory at once.
    if (mounted_ && umount2(path_.c_str(), 0) != 0)
        umount2(path_.c_str(), MNT_DETACH);
    mounted_ = false;
}
