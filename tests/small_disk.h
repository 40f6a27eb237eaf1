// A small real file system for one test: a tmpfs of a given size mounted on
// a directory, standing in for a disk that fills or is changed. Mounting
// needs root, so a test skips with skip_reason() when it is not mounted:
//
//   TempDir dir;
//   SmallDisk disk(dir.file("disk"), 64 * 1024);
//   if (!disk.mounted())
//       GTEST_SKIP() << disk.skip_reason();
#pragma once

#include <cstdint>
#include <string>

class SmallDisk {
public:
    // Makes the directory `path` and mounts a tmpfs of `bytes` on it.
    SmallDisk(const std::string &path, int64_t bytes);
    // Unmounts, lazily when a file on it is still open.
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return mounted_; }
    // Why the disk is not mounted; empty when it is.
    const std::string &skip_reason() const { return reason_; }
    // Takes the disk out and mounts a fresh, empty one of `bytes` in its
    // place; false when that fails.
    bool change(int64_t bytes);
    // Takes the disk out, leaving the bare directory it was mounted on.
    void take_out();
    // The free space as the program measures it: with one empty file made.
    // -1 when it cannot be measured.
    int64_t free_space() const;

private:
    void mount_disk(int64_t bytes);
    void unmount_disk();

    std::string path_;
    bool mounted_ = false;
    std::string reason_;
};
