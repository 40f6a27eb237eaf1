#include "platform/disk.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "platform/disk_failure.h"
#include "platform/text-win32.h"
#include "platform/volume-win32.h"

// The largest file FAT and FAT32 hold: 4 GiB less a byte.
constexpr int64_t FAT_LARGEST_FILE = 0xFFFFFFFFLL;
// Largest step of one ReadFile or WriteFile, whose counts are 32 bits.
constexpr std::size_t LARGEST_CALL = 1 << 30;

// FileHandle is a small number, as on POSIX: the index of an open file here.
struct KeptFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::wstring directory; // where a created file's free space is measured
};
// A table that never moves: the threads that hash beside the copy look up
// the input while the copy opens and closes other files. A run keeps a few
// files open at a time.
constexpr std::size_t MOST_OPEN_FILES = 64;
static KeptFile open_files[MOST_OPEN_FILES];

static FileHandle keep_open(HANDLE handle, std::wstring directory)
{
    std::size_t slot = 0;
    while (slot < MOST_OPEN_FILES && open_files[slot].handle != INVALID_HANDLE_VALUE)
        ++slot;
    if (slot == MOST_OPEN_FILES) {
        CloseHandle(handle);
        return failed(NO_FILE, ERROR_TOO_MANY_OPEN_FILES);
    }
    open_files[slot] = KeptFile{handle, std::move(directory)};
    return static_cast<FileHandle>(slot);
}

static KeptFile *kept_file(FileHandle file)
{
    if (file < 0 || static_cast<std::size_t>(file) >= MOST_OPEN_FILES ||
        open_files[static_cast<std::size_t>(file)].handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return &open_files[static_cast<std::size_t>(file)];
}

static HANDLE handle_of(FileHandle file)
{
    KeptFile *kept = kept_file(file);
    return kept ? kept->handle : INVALID_HANDLE_VALUE;
}

const char TERMINAL_REASON[] = "is a console";
// Windows has no block devices to read, and speaks of files, not regular ones.
const char REFUSED_KIND_REASON[] = "not a file on a disk";

std::string system_reason(FailureCode error)
{
    return system_message(static_cast<DWORD>(error));
}

static FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION &info)
{
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

FileHandle open_for_reading(const std::string &name)
{
    // Others may go on writing or renaming the file while it is read, as on POSIX.
    HANDLE handle = CreateFileW(system_path(name).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return failed(NO_FILE, GetLastError());
    // Only files are inputs: a directory does not open without backup
    // semantics, and pipes, consoles and devices are no disk files. A call
    // that fails gives its own reason: GetFileType's is the error it sets.
    SetLastError(NO_ERROR);
    DWORD type = GetFileType(handle);
    BY_HANDLE_FILE_INFORMATION info;
    bool failing = (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) ||
                   (type == FILE_TYPE_DISK && !GetFileInformationByHandle(handle, &info));
    if (failing || type != FILE_TYPE_DISK ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
        FailureCode error = failing ? static_cast<FailureCode>(GetLastError()) : REFUSED_KIND;
        CloseHandle(handle);
        return failed(NO_FILE, error);
    }
    return keep_open(handle, std::wstring());
}

FileHandle open_standard_input()
{
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode;
    if (GetConsoleMode(input, &mode))
        return failed(NO_FILE, IS_A_TERMINAL);
    HANDLE own;
    if (!DuplicateHandle(GetCurrentProcess(), input, GetCurrentProcess(), &own, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return failed(NO_FILE, GetLastError());
    return keep_open(own, std::wstring());
}

// The last output created, for the console control handler, which runs on
// a thread of its own: the lock keeps it from reading a half-made record.
static SRWLOCK last_output_lock = SRWLOCK_INIT;
static std::wstring last_output_path;
static FileIdentity last_output;
static bool have_last_output = false;
static bool remove_with_bytes = false;

static void remember_last_output(const std::wstring &path, HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info;
    bool known = GetFileInformationByHandle(handle, &info);
    AcquireSRWLockExclusive(&last_output_lock);
    have_last_output = known;
    if (known) {
        last_output_path = path;
        last_output = identity_of(info);
    }
    ReleaseSRWLockExclusive(&last_output_lock);
}

// The directory that holds `path`, with its final "\", as the free-space
// call takes it.
static std::wstring directory_of(const std::wstring &path)
{
    std::wstring full = full_path(path);
    std::size_t separator = full.find_last_of(L"\\/");
    return separator == std::wstring::npos ? full : full.substr(0, separator + 1);
}

// True for any directory entry of that name.
static bool file_exists(const std::string &name)
{
    return GetFileAttributesW(system_path(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

FileHandle create_new_file(const std::string &name, bool *taken)
{
    std::wstring path = system_path(name);
    // Shared for deleting, so a failing run can remove it while it is open.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD error = handle == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    // A directory in the way is refused as access denied, not as taken.
    if (taken)
        *taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
                 (error == ERROR_ACCESS_DENIED && file_exists(name));
    if (handle == INVALID_HANDLE_VALUE)
        return failed(NO_FILE, error);
    remember_last_output(path, handle);
    return keep_open(handle, directory_of(path));
}

// The entry of that name, opened only to be looked at: a link is not followed.
static HANDLE open_entry(const std::wstring &path, DWORD access)
{
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// A checksum list that names no piece yet, removed with the last output.
static std::wstring list_path;
static FileIdentity list_made;
static bool have_list = false;

void remove_on_failure(const std::string &name, FileHandle file)
{
    BY_HANDLE_FILE_INFORMATION info;
    bool known = file != NO_FILE && GetFileInformationByHandle(handle_of(file), &info);
    AcquireSRWLockExclusive(&last_output_lock);
    have_list = known;
    if (known) {
        list_path = system_path(name);
        list_made = identity_of(info);
    }
    ReleaseSRWLockExclusive(&last_output_lock);
}

// Deletes the entry `path` when it is still the file `made`, and empty
// unless `with_bytes`. Still open here, it goes when the process has closed it.
static void remove_if_same(const std::wstring &path, const FileIdentity &made, bool with_bytes)
{
    HANDLE entry = open_entry(path, FILE_READ_ATTRIBUTES);
    BY_HANDLE_FILE_INFORMATION info;
    bool same_file = entry != INVALID_HANDLE_VALUE && GetFileInformationByHandle(entry, &info) &&
                     !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                     ((info.nFileSizeHigh == 0 && info.nFileSizeLow == 0) || with_bytes) &&
                     identity_of(info) == made;
    if (entry != INVALID_HANDLE_VALUE)
        CloseHandle(entry);
    if (same_file)
        DeleteFileW(path.c_str());
}

// The outputs not yet written whole, under the same lock.
struct UnfinishedRecord {
    FileHandle file = NO_FILE;
    std::wstring path;
    FileIdentity made;
};
static UnfinishedRecord unfinished_outputs[MOST_UNFINISHED_OUTPUTS];

bool remove_unless_finished(const std::string &name, FileHandle file)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle_of(file), &info))
        return false;
    std::wstring path = system_path(name);
    AcquireSRWLockExclusive(&last_output_lock);
    auto empty = std::find_if(std::begin(unfinished_outputs), std::end(unfinished_outputs),
                             [](const UnfinishedRecord &entry) { return entry.file == NO_FILE; });
    bool held = empty != std::end(unfinished_outputs);
    if (held)
        *empty = UnfinishedRecord{file, std::move(path), identity_of(info)};
    ReleaseSRWLockExclusive(&last_output_lock);
    return held;
}

void keep_finished(FileHandle file)
{
    AcquireSRWLockExclusive(&last_output_lock);
    std::replace_if(
        std::begin(unfinished_outputs), std::end(unfinished_outputs),
        [&](const UnfinishedRecord &entry) { return entry.file == file; }, UnfinishedRecord{});
    ReleaseSRWLockExclusive(&last_output_lock);
}

void remove_empty_last_output()
{
    AcquireSRWLockExclusive(&last_output_lock);
    if (have_last_output)
        remove_if_same(last_output_path, last_output, remove_with_bytes);
    if (have_list)
        remove_if_same(list_path, list_made, true);
    have_last_output = false;
    have_list = false;
    for (const UnfinishedRecord &entry : unfinished_outputs)
        if (entry.file != NO_FILE)
            remove_if_same(entry.path, entry.made, true);
    ReleaseSRWLockExclusive(&last_output_lock);
}

void discard_last_output_on_failure()
{
    AcquireSRWLockExclusive(&last_output_lock);
    remove_with_bytes = true;
    ReleaseSRWLockExclusive(&last_output_lock);
}

void keep_last_output_on_failure()
{
    AcquireSRWLockExclusive(&last_output_lock);
    remove_with_bytes = false;
    ReleaseSRWLockExclusive(&last_output_lock);
}

FileHandle reopen_own_file(const std::string &name, const FileIdentity &expected)
{
    std::wstring path = system_path(name);
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return failed(NO_FILE, GetLastError());
    // Checked on the open file, so nothing put there meanwhile is emptied.
    BY_HANDLE_FILE_INFORMATION info;
    bool own = GetFileInformationByHandle(handle, &info) &&
               !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
               identity_of(info) == expected && SetEndOfFile(handle);
    if (!own) {
        DWORD error = GetLastError();
        CloseHandle(handle);
        return failed(NO_FILE, error);
    }
    return keep_open(handle, directory_of(path));
}

// Where the hashing threads start is left to the system here.
int current_processor()
{
    return -1;
}

void leave_processor(int) {}

static bool standard_output_closed = false;

void note_standard_output_closed()
{
    standard_output_closed = true;
}

// NUL is known by its name alone (names_the_null_device).
bool is_null_device(const std::string &)
{
    return false;
}

FileHandle open_null_device()
{
    HANDLE handle = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return failed(NO_FILE, GetLastError());
    return keep_open(handle, std::wstring());
}

// NTFS and FAT compare names as CompareStringOrdinal does without case:
// PART.001 and part.001 are one file.
bool same_file_name(const std::string &a, const std::string &b)
{
    std::wstring wide_a = to_utf16(a), wide_b = to_utf16(b);
    return CompareStringOrdinal(wide_a.c_str(), static_cast<int>(wide_a.size()), wide_b.c_str(),
                                static_cast<int>(wide_b.size()), TRUE) == CSTR_EQUAL;
}

// A directory, or a name that is a device, is no file to delete.
bool is_file_entry(const std::string &name)
{
    DWORD attributes = GetFileAttributesW(system_path(name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_DEVICE);
}

FileHandle open_standard_output()
{
    if (standard_output_closed)
        return failed(NO_FILE, OUTPUT_CLOSED);
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE own;
    if (!DuplicateHandle(GetCurrentProcess(), output, GetCurrentProcess(), &own, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return failed(NO_FILE, GetLastError());
    return keep_open(own, std::wstring());
}

bool close_file(FileHandle file)
{
    KeptFile *kept = kept_file(file);
    if (!kept)
        return false;
    bool closed = CloseHandle(kept->handle);
    *kept = KeptFile{};
    return closed || failed(false, GetLastError());
}

bool flush_to_device(FileHandle file)
{
    return FlushFileBuffers(handle_of(file)) || GetLastError() == ERROR_INVALID_FUNCTION ||
           failed(false, GetLastError());
}

bool delete_file(const std::string &name)
{
    return DeleteFileW(system_path(name).c_str()) || failed(false, GetLastError());
}

bool entry_identity(const std::string &name, FileIdentity &identity)
{
    HANDLE entry = open_entry(system_path(name), FILE_READ_ATTRIBUTES);
    if (entry == INVALID_HANDLE_VALUE)
        return failed(false, GetLastError());
    BY_HANDLE_FILE_INFORMATION info;
    bool known = GetFileInformationByHandle(entry, &info);
    DWORD error = GetLastError();
    CloseHandle(entry);
    if (!known)
        return failed(false, error);
    identity = identity_of(info);
    return true;
}

bool open_file_identity(FileHandle file, FileIdentity &identity)
{
    BY_HANDLE_FILE_INFORMATION info;
    HANDLE handle = handle_of(file);
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info))
        return false;
    identity = identity_of(info);
    return true;
}

int64_t file_length(FileHandle file)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_of(file), &size))
        return failed<int64_t>(-1, GetLastError());
    return size.QuadPart;
}

int64_t read_once(FileHandle file, int64_t offset, unsigned char *buffer, std::size_t length)
{
    OVERLAPPED where = {};
    uint64_t at = static_cast<uint64_t>(offset);
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD step = static_cast<DWORD>(std::min(length, LARGEST_CALL));
    DWORD got = 0;
    if (!ReadFile(handle_of(file), buffer, step, &got, offset < 0 ? nullptr : &where)) {
        // The end of a file, or of a pipe whose writer has gone.
        DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE)
            return 0;
        return failed<int64_t>(-1, error);
    }
    return got;
}

bool last_failure_was_full_disk()
{
    return last_failure == ERROR_DISK_FULL || last_failure == ERROR_HANDLE_DISK_FULL;
}

bool last_failure_was_no_entry()
{
    return last_failure == ERROR_FILE_NOT_FOUND || last_failure == ERROR_PATH_NOT_FOUND;
}

bool truncate_file(FileHandle file, int64_t length)
{
    HANDLE handle = handle_of(file);
    LARGE_INTEGER end;
    end.QuadPart = length;
    return (SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) && SetEndOfFile(handle)) ||
           failed(false, GetLastError());
}

// A full disk takes part of a write and reports success; only the next call
// fails. So every count is checked and the rest written again: at `offset`,
// or where the file stands when it is -1 (a write at an offset moves the
// file pointer after it, so it comes last, before the close).
static bool write_fully(FileHandle file, int64_t offset, const unsigned char *buffer, std::size_t length)
{
    HANDLE handle = handle_of(file);
    std::size_t done = 0;
    while (done < length) {
        OVERLAPPED where = {};
        uint64_t at = static_cast<uint64_t>(offset) + done;
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD step = static_cast<DWORD>(std::min(length - done, LARGEST_CALL));
        DWORD put = 0;
        if (!WriteFile(handle, buffer + done, step, &put, offset < 0 ? nullptr : &where))
            return failed(false, GetLastError());
        if (put == 0)
            return failed(false, static_cast<DWORD>(ERROR_DISK_FULL));
        done += put;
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

// Windows writes each part with a call of its own.
bool write_all_parts(FileHandle file, const ByteStretch *parts, int count)
{
    for (int i = 0; i < count; ++i)
        if (!write_fully(file, -1, parts[i].bytes, parts[i].length))
            return false;
    return true;
}

std::vector<MountedDisk> mounted_disks()
{
    std::vector<MountedDisk> disks;
    DWORD letters = GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        if (letters & (DWORD{1} << letter)) {
            std::string drive = std::string(1, static_cast<char>('A' + letter)) + ":";
            disks.push_back(MountedDisk{drive, drive});
        }
    }
    return disks;
}

// The drive of a name that designates one: "E:" for E:\pieces, the share
// \\server\share for a UNC path; the rest of the name is what lies below it.
static std::string drive_of(const std::string &directory)
{
    if (directory.size() >= 2 && directory[1] == ':')
        return directory.substr(0, 2);
    std::size_t share = directory.find_first_of("\\/", 2);
    std::size_t end = share == std::string::npos ? share : directory.find_first_of("\\/", share + 1);
    return directory.substr(0, end);
}

// A drive's root folder, as the free-space and type calls take it and as
// the reason lines name it, never "E::".
static std::string root_folder(const std::string &drive)
{
    return drive + "\\";
}

// Whether a disk is in the drive: a removable drive keeps its letter while
// it is empty, or loses it with the stick; false with the error noted.
static bool drive_ready(const std::string &drive)
{
    ULARGE_INTEGER available, total, free;
    return GetDiskFreeSpaceExW(to_utf16(root_folder(drive)).c_str(), &available, &total, &free) ||
           failed(false, GetLastError());
}

static bool is_fixed_drive(const std::string &drive)
{
    UINT type = GetDriveTypeW(to_utf16(root_folder(drive)).c_str());
    return type == DRIVE_FIXED || type == DRIVE_REMOTE || type == DRIVE_RAMDISK;
}

static bool folder_exists(const std::string &directory)
{
    DWORD attributes = GetFileAttributesW(system_path(directory).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return failed(false, GetLastError());
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) || failed(false, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

DiskPlace find_disk_place(const std::string &directory, const std::string &held_root)
{
    DiskPlace place;
    std::string drive = drive_of(directory);
    place.root = held_root.empty() ? drive : held_root;
    place.below = directory.substr(drive.size());
    if (!drive_ready(place.root)) {
        place.missing = root_folder(place.root) + ": " + last_failure_reason();
        return place;
    }
    // A folder the first disk lacks cannot be made on it: it is no disk
    // for this series.
    if (held_root.empty() && !folder_exists(directory)) {
        place.missing = directory + ": " + last_failure_reason();
        return place;
    }
    place.in_place = true;
    place.system_disk = is_fixed_drive(place.root);
    if (place.system_disk)
        place.missing = root_folder(place.root) + ": the pieces would go onto a fixed disk";
    return place;
}

// The folder above `directory`; "" at the drive's root.
static std::string parent_folder(const std::string &directory)
{
    std::size_t separator = directory.find_last_of("\\/");
    std::size_t drive = drive_of(directory).size();
    if (separator == std::string::npos || separator < drive)
        return "";
    return directory.substr(0, separator);
}

// The drive's root is always there: E: or E:\, never E:d, a folder in it.
static bool is_drive_root(const std::string &directory)
{
    std::size_t drive = drive_of(directory).size();
    return directory.size() == drive ||
           (directory.size() == drive + 1 && (directory.back() == '\\' || directory.back() == '/'));
}

bool make_folders(const std::string &directory)
{
    // The missing folders, the deepest first, then made from the top down.
    std::vector<std::string> missing;
    for (std::string folder = directory; !folder.empty() && !is_drive_root(folder) && !folder_exists(folder);
         folder = parent_folder(folder))
        missing.push_back(folder);
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder)
        if (!CreateDirectoryW(system_path(*folder).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return failed(false, GetLastError());
    return true;
}

int64_t directory_free_space(const std::string &directory, int64_t &unit)
{
    unit = -1;
    std::wstring folder = system_path(directory);
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/')
        folder += L'\\';
    ULARGE_INTEGER available, total, free;
    if (!GetDiskFreeSpaceExW(folder.c_str(), &available, &total, &free))
        return failed<int64_t>(-1, GetLastError());
    DWORD sectors, bytes, free_clusters, clusters;
    std::wstring root = to_utf16(root_folder(drive_of(directory)));
    if (GetDiskFreeSpaceW(root.c_str(), &sectors, &bytes, &free_clusters, &clusters))
        unit = static_cast<int64_t>(sectors) * bytes;
    return available.QuadPart > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX
                                                                 : static_cast<int64_t>(available.QuadPart);
}

// Measured on the output's directory, as it stands after the output was made.
int64_t disk_free_space(FileHandle file)
{
    KeptFile *kept = kept_file(file);
    ULARGE_INTEGER available, total, free;
    if (!kept || !GetDiskFreeSpaceExW(kept->directory.c_str(), &available, &total, &free))
        return failed<int64_t>(-1, GetLastError());
    int64_t space = available.QuadPart > static_cast<uint64_t>(INT64_MAX)
                        ? INT64_MAX
                        : static_cast<int64_t>(available.QuadPart);
    return std::min(space, largest_file_size(file));
}

int64_t largest_file_size(FileHandle file)
{
    KeptFile *kept = kept_file(file);
    if (!kept)
        return INT64_MAX;
    std::wstring file_system = volume_file_system(kept->directory);
    return file_system == L"FAT" || file_system == L"FAT32" ? FAT_LARGEST_FILE : INT64_MAX;
}
