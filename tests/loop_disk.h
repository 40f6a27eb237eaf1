// A real disk file system for one test: XFS (made with reflink) or btrfs
// on a sparse image file, attached to a loop device and mounted, or FAT32
// ("fusefat") on an image mounted through FUSE as a user's stick may be;
// undone by the destructor whatever the test did. Mounting needs root and
// the file system's tools, so a test skips with skip_reason() when it is
// not mounted:
//
//   TempDir dir;
//   LoopDisk disk(dir, "btrfs", 320LL * 1024 * 1024);
//   if (!disk.mounted())
//       GTEST_SKIP() << disk.skip_reason();
#pragma once

#include <cstdint>
#include <string>

#include "run_splynt.h"

class LoopDisk {
public:
    // Makes dir/KIND.img of `bytes` and mounts it on dir/KIND.
    LoopDisk(const TempDir &dir, const std::string &kind, int64_t bytes);
    ~LoopDisk();
    LoopDisk(const LoopDisk &) = delete;
    LoopDisk &operator=(const LoopDisk &) = delete;

    bool mounted() const { return mounted_; }
    // Why the disk is not mounted; empty when it is.
    const std::string &skip_reason() const { return reason_; }
    const std::string &path() const { return path_; }

private:
    std::string prepare(const TempDir &dir, const std::string &kind, int64_t bytes);
    std::string mount_through_fuse(const TempDir &dir, const std::string &mkfs,
                                   const std::string &fusefat, const std::string &image);

    std::string losetup_;
    std::string device_;
    std::string path_;
    bool mounted_ = false;
    std::string reason_;
};

// Bytes of the file's extents that it shares with another file; -1 when
// they cannot be listed.
int64_t shared_bytes(const std::string &name);

// A stick of a real disk file system on an image file, mounted on a
// directory and changed for a fresh, empty one at the disk prompt: "ext4"
// with 1 KiB blocks through a loop device, "fat" with 2 KiB clusters
// through fusefat. Each file system spends space on a piece's own
// bookkeeping. Needs root and the tools; skip_reason() says what is missing.
class ImageStick {
public:
    ImageStick(const TempDir &dir, const std::string &mount_point, const std::string &kind, int64_t bytes);
    ~ImageStick();
    ImageStick(const ImageStick &) = delete;
    ImageStick &operator=(const ImageStick &) = delete;

    bool mounted() const { return mounted_; }
    const std::string &skip_reason() const { return reason_; }
    // Takes the stick out and puts a freshly made one in; false when that fails.
    bool change();

private:
    void take_out();

    std::string dir_, image_, mount_point_, kind_;
    int64_t bytes_;
    bool mounted_ = false;
    std::string reason_;
};
