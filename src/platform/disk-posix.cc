#include "platform/disk.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

static_assert(sizeof(off_t) == 8, "files past 2 GiB need a 64-bit off_t");

// Why the last call that failed did: an errno, or one of the program's own.
constexpr int REFUSED_KIND = -1;
constexpr int IS_A_TERMINAL = -2;
static int last_failure = 0;

// Returns `result` after noting `error` as the reason of a failure.
template <typename Result> static Result failed(Result result, int error)
{
    last_failure = error;
    return result;
}

void note_failure(int error)
{
    last_failure = error;
}

std::string last_failure_reason()
{
    if (last_failure == REFUSED_KIND)
        return "not a regular file or block device";
    if (last_failure == IS_A_TERMINAL)
        return "is a terminal";
    return std::strerror(last_failure);
}

FileHandle open_for_reading(const std::string &name)
{
    // Without O_NONBLOCK, opening a named pipe waits for a writer for ever.
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return failed(NO_FILE, errno);
    // Only files and disks are inputs: pipes and terminals seek on some systems.
    struct stat st;
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
        close(fd);
        return failed(NO_FILE, REFUSED_KIND);
    }
    if (fcntl(fd, F_SETFL, 0) != 0) {
        int error = errno;
        close(fd);
        return failed(NO_FILE, error);
    }
    // Read ahead generously: the input is read from start to end once.
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

FileHandle open_standard_input()
{
    if (isatty(STDIN_FILENO) == 1)
        return failed(NO_FILE, IS_A_TERMINAL);
    int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    return fd < 0 ? failed(NO_FILE, errno) : fd;
}

static FileIdentity identity_of(const struct stat &st)
{
    return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// The last output created, kept where a signal handler can reach it, and
// its descriptor while it is open.
static char last_output_name[PATH_MAX + 8];
static struct stat last_output;
static volatile sig_atomic_t have_last_output = 0;
static volatile sig_atomic_t remove_with_bytes = 0;
static int last_output_fd = -1;

static void remember_last_output(const std::string &name, int fd)
{
    have_last_output = 0;
    last_output_fd = -1;
    if (name.size() >= sizeof last_output_name || fstat(fd, &last_output) != 0)
        return;
    std::memcpy(last_output_name, name.c_str(), name.size() + 1);
    last_output_fd = fd;
    have_last_output = 1;
}

FileHandle create_new_file(const std::string &name, bool *taken)
{
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (taken)
        *taken = fd < 0 && errno == EEXIST;
    if (fd < 0)
        return failed(NO_FILE, errno);
    remember_last_output(name, fd);
    return fd;
}

void remove_empty_last_output()
{
    struct stat entry;
    if (have_last_output && lstat(last_output_name, &entry) == 0 && S_ISREG(entry.st_mode) &&
        (entry.st_size == 0 || remove_with_bytes) && entry.st_dev == last_output.st_dev &&
        entry.st_ino == last_output.st_ino)
        unlink(last_output_name);
    have_last_output = 0;
}

void discard_last_output_on_failure()
{
    remove_with_bytes = 1;
}

FileHandle reopen_own_file(const std::string &name, const FileIdentity &expected)
{
    int fd = open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return failed(NO_FILE, errno);
    struct stat st;
    // Checked on the open file, so nothing put there meanwhile is emptied.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || identity_of(st) != expected ||
        fcntl(fd, F_SETFL, 0) != 0 || ftruncate(fd, 0) != 0) {
        int error = errno;
        close(fd);
        return failed(NO_FILE, error);
    }
    return fd;
}

FileHandle open_standard_output()
{
    int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    return fd < 0 ? failed(NO_FILE, errno) : fd;
}

bool close_file(FileHandle file)
{
    if (file == last_output_fd)
        last_output_fd = -1;
    return close(file) == 0 || errno == EINTR || failed(false, errno);
}

bool flush_to_device(FileHandle file)
{
    return fsync(file) == 0 || errno == EINVAL || errno == EROFS || failed(false, errno);
}

bool delete_file(const std::string &name)
{
    return unlink(name.c_str()) == 0 || failed(false, errno);
}

bool is_directory(const std::string &name)
{
    struct stat st;
    return stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool entry_identity(const std::string &name, FileIdentity &identity)
{
    struct stat st;
    if (lstat(name.c_str(), &st) != 0)
        return false;
    identity = identity_of(st);
    return true;
}

bool open_file_identity(FileHandle file, FileIdentity &identity)
{
    // The output just created was measured then: one call a piece less.
    if (file != NO_FILE && file == last_output_fd) {
        identity = identity_of(last_output);
        return true;
    }
    struct stat st;
    if (file == NO_FILE || fstat(file, &st) != 0)
        return false;
    identity = identity_of(st);
    return true;
}

int64_t file_length(FileHandle file)
{
    struct stat st;
    if (fstat(file, &st) != 0)
        return -1;
    if (S_ISREG(st.st_mode))
        return st.st_size;
    off_t end = lseek(file, 0, SEEK_END);
    if (end < 0 || lseek(file, 0, SEEK_SET) != 0)
        return -1;
    return end;
}

// Reads until `length` bytes came or the file ended: at `offset`, or for a
// stream (offset -1) from where it stands.
static int64_t read_fully(FileHandle file, int64_t offset, unsigned char *buffer, std::size_t length)
{
    std::size_t done = 0;
    while (done < length) {
        ssize_t got = offset < 0 ? read(file, buffer + done, length - done)
                                 : pread(file, buffer + done, length - done,
                                         offset + static_cast<int64_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failed<int64_t>(-1, errno);
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<int64_t>(done);
}

int64_t read_at(FileHandle file, int64_t offset, unsigned char *buffer, std::size_t length)
{
    return read_fully(file, offset, buffer, length);
}

int64_t read_stream(FileHandle file, unsigned char *buffer, std::size_t length)
{
    return read_fully(file, -1, buffer, length);
}

bool write_all(FileHandle file, const unsigned char *buffer, std::size_t length)
{
    std::size_t done = 0;
    while (done < length) {
        ssize_t put = write(file, buffer + done, length - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return failed(false, put < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// True when `directory` is the root of a mounted file system: statx says so
// where the kernel tells, otherwise its device differs from its parent's.
static bool is_mount_point(const std::string &directory)
{
#ifdef STATX_ATTR_MOUNT_ROOT
    struct statx about;
    if (statx(AT_FDCWD, directory.c_str(), 0, STATX_BASIC_STATS, &about) != 0)
        return false;
    if (about.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        return (about.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#endif
    struct stat here, parent;
    if (stat(directory.c_str(), &here) != 0 || stat((directory + "/..").c_str(), &parent) != 0)
        return false;
    return here.st_dev != parent.st_dev || here.st_ino == parent.st_ino;
}

// A stick that is not yet mounted leaves its mount point a bare directory
// on the disk beneath, which would take the pieces.
bool disk_in_place(const std::string &directory, bool first, bool &on_mount_point,
                   std::string &missing)
{
    if (first) {
        on_mount_point = is_mount_point(directory);
        return true;
    }
    if (!on_mount_point || is_mount_point(directory))
        return true;
    missing = "splynt: " + directory + ": no disk is mounted there\n";
    return false;
}

int64_t disk_allocation_unit(FileHandle file)
{
    struct statvfs vfs;
    if (fstatvfs(file, &vfs) != 0)
        return failed<int64_t>(-1, errno);
    return static_cast<int64_t>(std::max(vfs.f_bsize, vfs.f_frsize));
}

int64_t disk_free_space(FileHandle file)
{
    struct statvfs vfs;
    if (fstatvfs(file, &vfs) != 0)
        return failed<int64_t>(-1, errno);
    uint64_t blocks = vfs.f_bavail;
    uint64_t block_size = vfs.f_frsize;
    int64_t space = INT64_MAX;
    if (block_size == 0 || blocks <= static_cast<uint64_t>(INT64_MAX) / block_size)
        space = static_cast<int64_t>(blocks * block_size);
    return std::min(space, largest_file_size(file));
}
