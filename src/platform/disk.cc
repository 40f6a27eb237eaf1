#include "platform/disk.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

// statfs type of a FAT file system, whose files stop at 4 GiB less a byte.
constexpr long FAT_SUPER_MAGIC = 0x4d44;
constexpr int64_t FAT_LARGEST_FILE = 0xFFFFFFFFLL;

FileHandle open_for_reading(const std::string &name)
{
    // Without O_NONBLOCK, opening a named pipe waits for a writer for ever.
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return NO_FILE;
    // Only files and disks are inputs: pipes and terminals seek on some systems.
    struct stat st;
    bool usable = fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) &&
                  lseek(fd, 0, SEEK_END) >= 0 && lseek(fd, 0, SEEK_SET) == 0 &&
                  fcntl(fd, F_SETFL, 0) == 0;
    if (!usable) {
        close(fd);
        return NO_FILE;
    }
    return fd;
}

void setup_disk()
{
    // A file too large for the process's limit must show as a failed write.
    signal(SIGXFSZ, SIG_IGN);
}

FileHandle create_new_file(const std::string &name)
{
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    return fd < 0 ? NO_FILE : fd;
}

bool close_file(FileHandle file)
{
    return close(file) == 0 || errno == EINTR;
}

bool flush_to_device(FileHandle file)
{
    return fsync(file) == 0 || errno == EINVAL || errno == EROFS;
}

void delete_file(const std::string &name)
{
    unlink(name.c_str());
}

bool file_exists(const std::string &name)
{
    struct stat st;
    return lstat(name.c_str(), &st) == 0;
}

bool is_directory(const std::string &name)
{
    struct stat st;
    return stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_same_file(const std::string &name, FileHandle file)
{
    struct stat entry, open_file;
    return file != NO_FILE && lstat(name.c_str(), &entry) == 0 && fstat(file, &open_file) == 0 &&
           entry.st_dev == open_file.st_dev && entry.st_ino == open_file.st_ino;
}

int64_t file_length(FileHandle file)
{
    off_t end = lseek(file, 0, SEEK_END);
    if (end < 0 || lseek(file, 0, SEEK_SET) != 0)
        return -1;
    return end;
}

int64_t read_at(FileHandle file, int64_t offset, unsigned char *buffer, std::size_t length)
{
    std::size_t done = 0;
    while (done < length) {
        ssize_t got = pread(file, buffer + done, length - done, offset + static_cast<int64_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<int64_t>(done);
}

bool write_all(FileHandle file, const unsigned char *buffer, std::size_t length)
{
    std::size_t done = 0;
    while (done < length) {
        ssize_t put = write(file, buffer + done, length - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

int64_t disk_free_space(FileHandle file)
{
    struct statvfs vfs;
    if (fstatvfs(file, &vfs) != 0)
        return -1;
    uint64_t blocks = vfs.f_bavail;
    uint64_t block_size = vfs.f_frsize;
    int64_t space = INT64_MAX;
    if (block_size == 0 || blocks <= static_cast<uint64_t>(INT64_MAX) / block_size)
        space = static_cast<int64_t>(blocks * block_size);
    struct statfs fs;
    if (fstatfs(file, &fs) == 0 && fs.f_type == FAT_SUPER_MAGIC && space > FAT_LARGEST_FILE)
        space = FAT_LARGEST_FILE;
    return space;
}
