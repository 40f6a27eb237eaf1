/*
 * Makes file systems in image files and mounts them for tests, through a loop device or FUSE, and
 * counts the bytes a file shares. Both classes need root and keep what stopped them as text in
 * reason_. LoopDisk mounts once and holds the mount until it is destroyed, while ImageStick can
 * put a new, empty file system at the same mount point with each change(). Both unmount in their
 * destructors, so the directory they were given has to outlive them.
 */
#include "loop_disk.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The full path of a system program, also where it sits outside PATH
// (mkfs.xfs and losetup live in /usr/sbin); empty when it is missing.
static std::string find_program(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::string places = std::string(path ? path : "") + ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= places.size()) {
        std::size_t end = places.find(':', start);
        if (end == std::string::npos)
            end = places.size();
        std::string candidate = places.substr(start, end - start) + "/" + name;
        // An empty entry, like the first one when PATH is unset, is passed over; it would
        // otherwise look for the program in the root directory.
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

LoopDisk::LoopDisk(const TempDir &dir, const std::string &kind, int64_t bytes) : path_(dir.file(kind))
{
    // A failed prepare still leaves a complete object, so the destructor runs and detaches a loop
    // device that was attached before the failure.
    reason_ = prepare(dir, kind, bytes);
    mounted_ = reason_.empty();
}

std::string LoopDisk::prepare(const TempDir &dir, const std::string &kind, int64_t bytes)
{
    bool through_fuse = kind == "fusefat";
    if (geteuid() != 0)
        return (through_fuse ? std::string("a FUSE mount") : "a loop-mounted " + kind) + " needs root";
    if (through_fuse && access("/dev/fuse", R_OK | W_OK) != 0)
        return "a FUSE mount needs /dev/fuse";
    std::string mkfs = find_program(through_fuse ? "mkfs.vfat" : "mkfs." + kind);
    std::string mounter = find_program(through_fuse ? "fusefat" : "losetup");
    if (mkfs.empty() || mounter.empty())
        return through_fuse ? "mkfs.vfat or fusefat is missing (dosfstools, fusefat)"
                            : "mkfs." + kind + " or losetup (mount) is missing";
    std::string image = dir.file(kind + ".img");
    int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // ftruncate sets the length without writing data, so a large disk takes little room until it
    // is filled.
    bool sized = fd >= 0 && ftruncate(fd, bytes) == 0;
    if (fd >= 0)
        close(fd);
    if (!sized)
        return std::string("cannot make the image file: ") + std::strerror(errno);
    // This way attaches no loop device: device_ stays empty, and the destructor has only the mount
    // to undo.
    if (through_fuse)
        return mount_through_fuse(dir, mkfs, mounter, image);
    losetup_ = mounter;
    std::vector<std::string> options = {"-q", "-f"};
    // Reflinks let files on the XFS share extents, which shared_bytes can then count.
    if (kind == "xfs")
        options.insert(options.end(), {"-m", "reflink=1"});
    options.push_back(image);
    RunResult made = run_program_in(dir.path(), mkfs, options);
    if (made.status != 0)
        return "mkfs." + kind + " failed: " + made.err;
    RunResult attached = run_program_in(dir.path(), losetup_, {"--find", "--show", image});
    if (attached.status != 0)
        return "losetup failed: " + attached.err;
    // losetup prints the device it chose with a line end: "/dev/loop0\n" becomes "/dev/loop0". The
    // name is stored before the steps that can still fail, so that the destructor can detach it.
    device_ = attached.out.substr(0, attached.out.find('\n'));
    if (mkdir(path_.c_str(), 0755) != 0)
        return "cannot make the mount point";
    if (mount(device_.c_str(), path_.c_str(), kind.c_str(), 0, nullptr) != 0)
        return "cannot mount the " + kind + ": " + std::strerror(errno);
    return "";
}

std::string LoopDisk::mount_through_fuse(const TempDir &dir, const std::string &mkfs,
                                         const std::string &fusefat, const std::string &image)
{
    // The FAT width is given outright, since mkfs.vfat would otherwise choose it by the size of
    // the image.
    RunResult made = run_program_in(dir.path(), mkfs, {"-F", "32", image});
    if (made.status != 0)
        return "mkfs.vfat failed: " + made.err;
    if (mkdir(path_.c_str(), 0755) != 0)
        return "cannot make the mount point";
    RunResult mounted = run_program_in(dir.path(), fusefat, {"-o", "rw+", image, path_});
    if (mounted.status != 0)
        return "fusefat failed: " + mounted.err;
    return "";
}

LoopDisk::~LoopDisk()
{
    // A plain unmount fails while something still uses the disk; the lazy one then takes it out of
    // the tree at once and finishes when the last user is gone. Either comes before the loop
    // device is detached.
    if (mounted_ && umount2(path_.c_str(), 0) != 0)
        umount2(path_.c_str(), MNT_DETACH);
    if (!device_.empty())
        run_program_in("/", losetup_, {"-d", device_});
}

ImageStick::ImageStick(const TempDir &dir, const std::string &mount_point, const std::string &kind,
                       int64_t bytes)
    : dir_(dir.path()), image_(dir.file(kind + "-stick.img")), mount_point_(mount_point), kind_(kind),
      bytes_(bytes)
{
    bool fat = kind == "fat";
    if (geteuid() != 0)
        reason_ = "mounting a stick needs root";
    else if (fat && access("/dev/fuse", R_OK | W_OK) != 0)
        reason_ = "a FUSE mount needs /dev/fuse";
    else if (find_program(fat ? "mkfs.vfat" : "mkfs.ext4").empty() || (fat && find_program("fusefat").empty()))
        reason_ = fat ? "mkfs.vfat or fusefat is missing (dosfstools, fusefat)" : "mkfs.ext4 is missing";
    else if (mkdir(mount_point.c_str(), 0755) != 0 && errno != EEXIST)
        reason_ = "cannot make the mount point";
    // change() runs only when no obstacle was found above. It gives its own reason when mkfs or
    // the mount fails; the general text covers a failure that left none, such as an image that
    // could not be sized.
    if (reason_.empty() && !change() && reason_.empty())
        reason_ = "cannot mount the stick";
}

ImageStick::~ImageStick()
{
    take_out();
}

void ImageStick::take_out()
{
    if (mounted_ && umount2(mount_point_.c_str(), 0) != 0)
        umount2(mount_point_.c_str(), MNT_DETACH);
    // Cleared so that a second call, from change() or the destructor, does not unmount whatever
    // else is at the mount point.
    mounted_ = false;
}

// Swaps in an empty file system. The old one is gone even when this fails, and then nothing is
// mounted.
bool ImageStick::change()
{
    take_out();
    // Removing the name first gives the new image a file of its own, so a lazily detached file
    // system still in use keeps its old one instead of being truncated.
    std::remove(image_.c_str());
    int fd = open(image_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool sized = fd >= 0 && ftruncate(fd, bytes_) == 0;
    if (fd >= 0)
        close(fd);
    if (!sized)
        return false;
    bool fat = kind_ == "fat";
    // The FAT gets clusters of 4 * 512 = 2048 bytes; the ext4 gets blocks of 1024 bytes and no
    // journal, which would take room from the files.
    RunResult made = fat ? run_program_in(dir_, find_program("mkfs.vfat"), {"-s", "4", "-S", "512", image_})
                         : run_program_in(dir_, find_program("mkfs.ext4"),
                                          {"-q", "-F", "-b", "1024", "-O", "^has_journal", image_});
    if (made.status != 0) {
        reason_ = "mkfs failed: " + made.err;
        return false;
    }
    // With "-o loop" mount attaches the loop device itself and it is released on unmount, so
    // take_out has no device to detach.
    RunResult mounted = fat ? run_program_in(dir_, find_program("fusefat"), {"-o", "rw+", image_, mount_point_})
                            : run_program_in(dir_, find_program("mount"), {"-o", "loop", image_, mount_point_});
    if (mounted.status != 0) {
        reason_ = "mounting the stick failed: " + mounted.err;
        return false;
    }
    mounted_ = true;
    return true;
}

// Adds up the extents marked as shared, asking for them in batches of up to 512; -1 when the file
// cannot be opened.
int64_t shared_bytes(const std::string &name)
{
    int fd = open(name.c_str(), O_RDONLY);
    if (fd < 0)
        return -1;
    constexpr unsigned EXTENTS = 512;
    std::vector<unsigned char> space(sizeof(fiemap) + EXTENTS * sizeof(fiemap_extent));
    auto *map = reinterpret_cast<fiemap *>(space.data());
    int64_t shared = 0;
    uint64_t start = 0;
    bool last = false;
    while (!last) {
        // The call writes its answer into this same buffer, so the request is built afresh for
        // each batch.
        std::memset(space.data(), 0, space.size());
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        // Has the file's data written out first, so that extents still waiting for their place on
        // disk are mapped.
        map->fm_flags = FIEMAP_FLAG_SYNC;
        map->fm_extent_count = EXTENTS;
        // An empty file ends here with 0, and so does a file system that cannot answer the
        // request.
        if (ioctl(fd, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0)
            break;
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent &extent = map->fm_extents[i];
            if (extent.fe_flags & FIEMAP_EXTENT_SHARED)
                shared += static_cast<int64_t>(extent.fe_length);
            last = last || (extent.fe_flags & FIEMAP_EXTENT_LAST);
            // The next batch begins just past this extent: one at 1048576 of 65536 bytes gives
            // 1114112.
            start = extent.fe_logical + extent.fe_length;
        }
    }
    close(fd);
    return shared;
}
