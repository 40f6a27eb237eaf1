#include "platform/disk.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>
#ifdef __linux__
#include <sched.h>
#include <sys/syscall.h>
#endif

#include "platform/disk_failure.h"

static_assert(sizeof(off_t) == 8, "files past 2 GiB need a 64-bit off_t");

#ifdef __linux__
int current_processor()
{
    return sched_getcpu();
}

// The thread's own mask, less the one processor, makes the kernel move it at
// once; its mask as it was then leaves it where it went.
void leave_processor(int processor)
{
    cpu_set_t allowed;
    if (processor < 0 || processor >= CPU_SETSIZE || sched_getaffinity(0, sizeof allowed, &allowed) != 0 ||
        !CPU_ISSET(processor, &allowed) || CPU_COUNT(&allowed) < 2)
        return;
    cpu_set_t elsewhere = allowed;
    CPU_CLR(processor, &elsewhere);
    if (sched_setaffinity(0, sizeof elsewhere, &elsewhere) == 0)
        sched_setaffinity(0, sizeof allowed, &allowed);
}
#else
int current_processor()
{
    return -1;
}

void leave_processor(int) {}
#endif

const char TERMINAL_REASON[] = "is a terminal";
const char REFUSED_KIND_REASON[] = "not a regular file or block device";

std::string system_reason(FailureCode error)
{
    return std::strerror(static_cast<int>(error));
}

// The input whose first 64 KiB were not all in the page cache when it was
// opened: what the kernel has moved of it is dropped from the cache behind
// the pieces, so that a big split neither pushes the rest of the cache out
// nor takes fresh memory for every megabyte. An input that was cached stays
// so. Only the start is asked: the kernel counts the pages one by one.
static int input_from_disk = -1;
constexpr uint64_t CACHE_PROBE = 64 << 10;

#if defined(__linux__) && !defined(SYS_cachestat)
#define SYS_cachestat 451
#endif

// Whether some page of the file's start is not in the cache; false where
// the system cannot tell, so that nothing is dropped then.
static bool start_uncached(int fd, const struct stat &st)
{
#ifdef __linux__
    long page = sysconf(_SC_PAGESIZE);
    if (!S_ISREG(st.st_mode) || page <= 0)
        return false;
    uint64_t length = std::min(static_cast<uint64_t>(st.st_size), CACHE_PROBE);
    // The call takes an offset and a length, and gives five counts of
    // pages: cached first, then dirty, under writeback, evicted and
    // recently evicted.
    uint64_t range[2] = {0, length};
    uint64_t pages[5] = {};
    if (length == 0 || syscall(SYS_cachestat, fd, range, pages, 0) != 0)
        return false;
    return pages[0] < (length + page - 1) / page;
#else
    (void)fd;
    (void)st;
    return false;
#endif
}

bool drops_cache_behind(FileHandle file)
{
    return file >= 0 && file == input_from_disk;
}

FileHandle open_for_reading(const std::string &name)
{
    // Without O_NONBLOCK, opening a named pipe waits for a writer for ever.
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return failed(NO_FILE, errno);
    // Only files and disks are inputs: pipes and terminals seek on some systems.
    struct stat st;
    bool known = fstat(fd, &st) == 0;
    if (!known || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
        int error = errno;
        close(fd);
        return failed(NO_FILE, known ? REFUSED_KIND : error);
    }
    if (fcntl(fd, F_SETFL, 0) != 0) {
        int error = errno;
        close(fd);
        return failed(NO_FILE, error);
    }
    // No read-ahead hint: the kernel's own window already follows a reader
    // from start to end, and a doubled one made cold reads slower on ext4
    // (measured with bench/run-bench), not faster.
    if (start_uncached(fd, st))
        input_from_disk = fd;
    return fd;
}

static bool standard_input_closed = false;
static bool standard_output_closed = false;

void note_standard_input_closed()
{
    standard_input_closed = true;
}

void note_standard_output_closed()
{
    standard_output_closed = true;
}

// A pipe read as the input: its reads ask for at least PIPE_BUF bytes, since
// a read shorter than a packet (a pipe in packet mode) drops the packet's
// rest. What such a read brings beyond the request waits here for the next.
static int pipe_stream = -1;
static unsigned char held_bytes[PIPE_BUF];
static std::size_t held_start = 0;
static std::size_t held_end = 0;

// Datagrams and sequenced packets come in pieces that a read may cut, and
// a datagram socket never ends: only a byte stream keeps every byte.
static bool is_byte_stream_socket(int fd)
{
    int type = 0;
    socklen_t size = sizeof type;
    return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_STREAM;
}

FileHandle open_standard_input()
{
    if (standard_input_closed)
        return failed(NO_FILE, INPUT_CLOSED);
    if (isatty(STDIN_FILENO) == 1)
        return failed(NO_FILE, IS_A_TERMINAL);
    struct stat st;
    if (fstat(STDIN_FILENO, &st) != 0)
        return failed(NO_FILE, errno);
    if (S_ISSOCK(st.st_mode) && !is_byte_stream_socket(STDIN_FILENO))
        return failed(NO_FILE, NOT_A_BYTE_STREAM);
    int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0)
        return failed(NO_FILE, errno);
    if (S_ISFIFO(st.st_mode))
        pipe_stream = fd;
    return fd;
}

std::size_t stream_bytes_held(FileHandle file)
{
    return file == pipe_stream ? held_end - held_start : 0;
}

static FileIdentity identity_of(const struct stat &st)
{
    return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// A file a failing run removes, kept where a signal handler can reach it:
// its name, the file it was made as, and the name it is moved to before
// it is removed, one of this run's own in the same directory.
struct RemovalSlot {
    char name[PATH_MAX + 8];
    char aside[PATH_MAX + 40];
    struct stat made;
    volatile sig_atomic_t have;
};

// The last output created, and its descriptor while it is open; and a
// checksum list that names no piece yet.
static RemovalSlot last_output_slot;
static RemovalSlot list_slot;
static struct stat &last_output = last_output_slot.made;
static volatile sig_atomic_t remove_with_bytes = 0;
static int last_output_fd = -1;

// The outputs not yet written whole. A signal may be handled on any thread,
// so each entry passes from one owner to the next by its state alone: the
// thread that takes it from FREE fills it, and the one that takes it from
// HELD removes its file or frees it. A slot is made on first use and kept.
enum class Unfinished { FREE, FILLING, HELD, REMOVING };
struct UnfinishedSlot {
    std::atomic<Unfinished> state{Unfinished::FREE};
    int fd = -1;
    RemovalSlot *slot = nullptr;
};
static UnfinishedSlot unfinished_outputs[MOST_UNFINISHED_OUTPUTS];
static_assert(std::atomic<Unfinished>::is_always_lock_free, "a signal handler takes the entries");

static bool remember_for_removal(RemovalSlot &slot, const std::string &name, int fd, const char *mark)
{
    slot.have = 0;
    std::size_t slash = name.rfind('/');
    std::string directory = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    static const pid_t own_pid = getpid();
    std::string aside = directory + ".splynt-removing-" + std::to_string(own_pid) + mark;
    if (name.size() >= sizeof slot.name || aside.size() >= sizeof slot.aside || fstat(fd, &slot.made) != 0)
        return false;
    std::memcpy(slot.name, name.c_str(), name.size() + 1);
    std::memcpy(slot.aside, aside.c_str(), aside.size() + 1);
    slot.have = 1;
    return true;
}

static void remember_last_output(const std::string &name, int fd)
{
    last_output_fd = -1;
    if (remember_for_removal(last_output_slot, name, fd, ""))
        last_output_fd = fd;
}

FileHandle create_new_file(const std::string &name, bool *taken)
{
    // The file and its record come together: a signal between the two
    // would leave an empty file that no handler knows of.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    int error = errno;
    if (fd >= 0)
        remember_last_output(name, fd);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (taken)
        *taken = fd < 0 && error == EEXIST;
    if (fd < 0)
        return failed(NO_FILE, error);
    return fd;
}

void remove_on_failure(const std::string &name, FileHandle file)
{
    list_slot.have = 0;
    if (file != NO_FILE)
        remember_for_removal(list_slot, name, file, "-list");
}

// Renames `from` to `to` unless `to` exists. Where the file system cannot
// refuse a taken name itself, the test comes just before the rename.
static bool rename_unless_taken(const char *from, const char *to)
{
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    struct stat st;
    return lstat(to, &st) != 0 && errno == ENOENT && rename(from, to) == 0;
}

static void write_text(const char *text)
{
    ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

// The entry is first moved aside, so that what is deleted is the file that
// was checked, even when another file is renamed onto the name meanwhile.
// What cannot be deleted goes back to its name, not left under the aside one.
static void remove_remembered(RemovalSlot &slot, bool with_bytes)
{
    if (!slot.have)
        return;
    slot.have = 0;
    if (!rename_unless_taken(slot.name, slot.aside))
        return;
    struct stat entry;
    if (lstat(slot.aside, &entry) == 0 && S_ISREG(entry.st_mode) && (entry.st_size == 0 || with_bytes) &&
        entry.st_dev == slot.made.st_dev && entry.st_ino == slot.made.st_ino && unlink(slot.aside) == 0)
        return;
    if (rename_unless_taken(slot.aside, slot.name))
        return;
    // Written piece by piece: this may run in a signal handler.
    write_text("splynt: ");
    write_text(slot.name);
    write_text(" was taken again while it was checked: the file that held the name is now ");
    write_text(slot.aside);
    write_text("\n");
}

bool remove_unless_finished(const std::string &name, FileHandle file)
{
    for (int k = 0; k < MOST_UNFINISHED_OUTPUTS; ++k) {
        UnfinishedSlot &entry = unfinished_outputs[k];
        Unfinished empty = Unfinished::FREE;
        if (!entry.state.compare_exchange_strong(empty, Unfinished::FILLING))
            continue;
        if (entry.slot == nullptr)
            entry.slot = new RemovalSlot();
        char mark[16];
        std::snprintf(mark, sizeof mark, "-%d", k);
        bool held = remember_for_removal(*entry.slot, name, file, mark);
        entry.fd = file;
        entry.state.store(held ? Unfinished::HELD : Unfinished::FREE);
        return held;
    }
    return false;
}

void keep_finished(FileHandle file)
{
    for (UnfinishedSlot &entry : unfinished_outputs) {
        Unfinished held = Unfinished::HELD;
        if (entry.fd == file && entry.state.load() == Unfinished::HELD)
            entry.state.compare_exchange_strong(held, Unfinished::FREE);
    }
}

void remove_empty_last_output()
{
    remove_remembered(last_output_slot, remove_with_bytes);
    remove_remembered(list_slot, true);
    for (UnfinishedSlot &entry : unfinished_outputs) {
        Unfinished held = Unfinished::HELD;
        if (entry.state.compare_exchange_strong(held, Unfinished::REMOVING))
            remove_remembered(*entry.slot, true);
    }
}

void discard_last_output_on_failure()
{
    remove_with_bytes = 1;
}

void keep_last_output_on_failure()
{
    remove_with_bytes = 0;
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
    if (standard_output_closed)
        return failed(NO_FILE, OUTPUT_CLOSED);
    int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    return fd < 0 ? failed(NO_FILE, errno) : fd;
}

// The device itself, by its device number, under whatever name it is given.
bool is_null_device(const std::string &name)
{
    struct stat entry, null_device;
    return stat(name.c_str(), &entry) == 0 && S_ISCHR(entry.st_mode) && stat("/dev/null", &null_device) == 0 &&
           entry.st_rdev == null_device.st_rdev;
}

FileHandle open_null_device()
{
    int fd = open("/dev/null", O_WRONLY | O_CLOEXEC | O_NOCTTY);
    return fd < 0 ? failed(NO_FILE, errno) : fd;
}

bool same_file_name(const std::string &a, const std::string &b)
{
    return a == b;
}

bool is_file_entry(const std::string &name)
{
    struct stat entry;
    return lstat(name.c_str(), &entry) == 0 && (S_ISREG(entry.st_mode) || S_ISLNK(entry.st_mode));
}

bool close_file(FileHandle file)
{
    if (file == last_output_fd)
        last_output_fd = -1;
    if (file == input_from_disk)
        input_from_disk = -1;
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
        return failed(false, errno);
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
        return failed<int64_t>(-1, errno);
    if (S_ISREG(st.st_mode))
        return st.st_size;
    off_t end = lseek(file, 0, SEEK_END);
    if (end < 0 || lseek(file, 0, SEEK_SET) != 0)
        return failed<int64_t>(-1, errno);
    return end;
}

// Hands out up to `length` bytes held from a pipe's last read; how many.
static std::size_t take_held_bytes(unsigned char *buffer, std::size_t length)
{
    std::size_t take = std::min(length, held_end - held_start);
    std::memcpy(buffer, held_bytes + held_start, take);
    held_start += take;
    return take;
}

// One read of a stream for `length` bytes; of a pipe at least PIPE_BUF, the
// bytes beyond `length` held for the next.
static ssize_t read_stream_once(FileHandle file, unsigned char *buffer, std::size_t length)
{
    if (file != pipe_stream || length >= PIPE_BUF)
        return read(file, buffer, length);
    ssize_t got = read(file, held_bytes, PIPE_BUF);
    if (got <= 0)
        return got;
    held_start = 0;
    held_end = static_cast<std::size_t>(got);
    return static_cast<ssize_t>(take_held_bytes(buffer, length));
}

// A pipe's bytes held from the read before come first.
int64_t read_once(FileHandle file, int64_t offset, unsigned char *buffer, std::size_t length)
{
    if (offset < 0 && file == pipe_stream && held_start < held_end)
        return static_cast<int64_t>(take_held_bytes(buffer, length));
    for (;;) {
        ssize_t got = offset < 0 ? read_stream_once(file, buffer, length) : pread(file, buffer, length, offset);
        if (got >= 0)
            return got;
        if (errno != EINTR)
            return failed<int64_t>(-1, errno);
    }
}

// Writes all `length` bytes: at `offset`, or where the file stands when
// it is -1; an interrupted write is made again.
static bool write_fully(FileHandle file, int64_t offset, const unsigned char *buffer, std::size_t length)
{
    std::size_t done = 0;
    while (done < length) {
        ssize_t put = offset < 0 ? write(file, buffer + done, length - done)
                                 : pwrite(file, buffer + done, length - done,
                                          static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return failed(false, put < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(put);
    }
    return true;
}

bool write_all(FileHandle file, const unsigned char *buffer, std::size_t length)
{
    return write_fully(file, -1, buffer, length);
}

bool write_at(FileHandle file, int64_t offset, const unsigned char *buffer, std::size_t length)
{
    return write_fully(file, offset, buffer, length);
}

// One writev for all the parts; a short write goes on from where it stopped.
// A single part is a plain write.
bool write_all_parts(FileHandle file, const ByteStretch *parts, int count)
{
    if (count == 1)
        return write_fully(file, -1, parts[0].bytes, parts[0].length);
    constexpr int MOST_PARTS = 4;
    if (count > MOST_PARTS)
        return failed(false, EINVAL);
    struct iovec vector[MOST_PARTS];
    int left = 0;
    for (int i = 0; i < count; ++i)
        if (parts[i].length > 0)
            vector[left++] = iovec{const_cast<unsigned char *>(parts[i].bytes), parts[i].length};
    struct iovec *next = vector;
    while (left > 0) {
        ssize_t put = writev(file, next, left);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return failed(false, put < 0 ? errno : ENOSPC);
        auto done = static_cast<std::size_t>(put);
        while (left > 0 && done >= next->iov_len) {
            done -= next->iov_len;
            ++next;
            --left;
        }
        if (left > 0) {
            next->iov_base = static_cast<unsigned char *>(next->iov_base) + done;
            next->iov_len -= done;
        }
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

// The directory's absolute name with its links resolved; "" when there is
// no directory of that name.
static std::string real_directory(const std::string &directory)
{
    char *resolved = realpath(directory.c_str(), nullptr);
    if (!resolved)
        return "";
    std::string real = resolved;
    std::free(resolved);
    return is_directory(real) ? real : "";
}

// Splits `path` at its last component: the directory before it ("." for a
// bare name, "/" at the top) and the component.
static std::string split_last(const std::string &path, std::string &component)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    std::size_t slash = trimmed.rfind('/');
    component = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : trimmed.substr(0, slash);
}

// A directory that is not there is expected on a disk still to come: the
// disk's root is its first missing folder, below the nearest one that is there.
static void expect_disk_at_first_missing(const std::string &directory, DiskPlace &place)
{
    std::string known = directory;
    std::string missing_tail;
    std::string real;
    while ((real = real_directory(known)).empty() && known != "/" && known != ".") {
        std::string component;
        known = split_last(known, component);
        missing_tail.insert(0, "/" + component);
    }
    std::size_t second = missing_tail.find('/', 1);
    std::string first = missing_tail.substr(0, second);
    place.root = (real == "/" ? "" : real) + first;
    place.below = second == std::string::npos ? "" : missing_tail.substr(second);
}

// A stick that is not yet mounted leaves its mount point a bare directory
// on the disk beneath, or no directory at all: neither may take the pieces.
DiskPlace find_disk_place(const std::string &directory, const std::string &held_root)
{
    DiskPlace place;
    if (!held_root.empty()) {
        place.root = held_root;
        place.in_place = is_mount_point(held_root);
    } else {
        std::string real = real_directory(directory);
        if (real.empty()) {
            expect_disk_at_first_missing(directory, place);
        } else {
            std::string root = real, ignored;
            while (!is_mount_point(root) && root != "/")
                root = split_last(root, ignored);
            place.in_place = true;
            place.system_disk = root == "/";
            place.root = place.system_disk ? real : root;
            place.below = real.substr(place.root.size());
        }
    }
    if (!place.in_place)
        place.missing = directory + ": no disk is mounted there";
    else if (place.system_disk)
        place.missing = directory + ": no disk is mounted there: the pieces would go onto the disk that holds /";
    return place;
}

bool make_folders(const std::string &directory)
{
    // The missing folders, the deepest first, then made from the top down.
    std::vector<std::string> missing;
    std::string component;
    for (std::string folder = directory; !is_directory(folder); folder = split_last(folder, component)) {
        if (!missing.empty() && missing.back() == folder)
            break;
        missing.push_back(folder);
    }
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder)
        if (mkdir(folder->c_str(), 0777) != 0 && !(errno == EEXIST && is_directory(*folder)))
            return failed(false, errno == EEXIST ? ENOTDIR : errno);
    return true;
}

// The space statvfs gives the user, in bytes, held below 2^63.
static int64_t available_bytes(const struct statvfs &vfs)
{
    uint64_t blocks = vfs.f_bavail;
    uint64_t block_size = vfs.f_frsize;
    if (block_size != 0 && blocks > static_cast<uint64_t>(INT64_MAX) / block_size)
        return INT64_MAX;
    return static_cast<int64_t>(blocks * block_size);
}

int64_t directory_free_space(const std::string &directory, int64_t &unit)
{
    struct statvfs vfs;
    unit = -1;
    if (statvfs(directory.c_str(), &vfs) != 0)
        return failed<int64_t>(-1, errno);
    unit = static_cast<int64_t>(std::max(vfs.f_bsize, vfs.f_frsize));
    return available_bytes(vfs);
}

bool last_failure_was_full_disk()
{
    return last_failure == ENOSPC || last_failure == EFBIG;
}

bool last_failure_was_no_entry()
{
    return last_failure == ENOENT || last_failure == ENOTDIR;
}

bool truncate_file(FileHandle file, int64_t length)
{
    return ftruncate(file, length) == 0 || failed(false, errno);
}

int64_t disk_free_space(FileHandle file)
{
    struct statvfs vfs;
    if (fstatvfs(file, &vfs) != 0)
        return failed<int64_t>(-1, errno);
    return std::min(available_bytes(vfs), largest_file_size(file));
}
