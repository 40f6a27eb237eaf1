/*
 * Answers the platform's disk and transfer calls from tables in memory. A name leads through
 * `files` to a shared string and an open handle leads through `handles` to the same string, so
 * what is written through a handle shows at once under the name, and a deleted file lives on for
 * handles still open on it. Creating a file also records it as the last output, and
 * remove_empty_last_output goes by such records to decide what a failed run loses. All state is
 * global to the process, so reset_memory_disk has to come between runs.
 */
#include "memory_disk.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "platform/disk.h"
#include "platform/hash_beside.h"
#include "platform/transfer.h"

namespace {

// Holds no position: reads name their offset, and write_all adds at the end.
struct OpenFile {
    std::shared_ptr<std::string> bytes;
};

// Keyed by the full name; no folder needs to exist for a file in it.
std::unordered_map<std::string, std::shared_ptr<std::string>> files;
std::unordered_set<std::string> directories;
std::unordered_map<FileHandle, OpenFile> handles;
// Names stay here after deletion, so a name created twice is listed twice.
std::vector<std::string> created;
bool created_deleted = false;
std::string last_created;
// Kept beside the name so that cleanup can tell this output from another file that has since taken
// its name.
std::shared_ptr<std::string> last_created_bytes;
// A list that names no piece yet goes with the last output.
std::string list_to_remove;
// Null while no list is registered, and then list_to_remove means nothing.
std::shared_ptr<std::string> list_bytes;
// Outputs not yet written whole, by their handle: their names and bytes.
std::unordered_map<FileHandle, std::pair<std::string, std::shared_ptr<std::string>>> unfinished;
// Only an answer to questions about space; writes are bounded by disk_capacity instead.
int64_t free_space = 0;
// Starts above 0, 1 and 2, the standard streams' numbers. A number is not used again before a
// reset.
FileHandle next_handle = 3;
bool forgetful_identities = false;
// Bounds each file by itself, not the sum of them; -1 sets no bound.
int64_t disk_capacity = -1;
bool disk_was_full = false;
uint64_t forgotten = 0; // lookups of files whose number was forgotten

// The name as the system would see it: it ends at the first zero byte.
std::string system_name(const std::string &name)
{
    return std::string(name.c_str());
}

std::string *open_bytes(FileHandle file)
{
    // The pointer is borrowed: it holds while the handle is open or something else shares the
    // string.
    auto found = handles.find(file);
    return found == handles.end() ? nullptr : found->second.bytes.get();
}

} // namespace

// A join's output goes on failure, bytes and all.
static bool remove_with_bytes = false;

// Handle numbers start over, so a handle from before the reset must not be used after it. The
// list's name may stay, as cleanup ignores it while list_bytes is null.
void reset_memory_disk()
{
    remove_with_bytes = false;
    files.clear();
    directories.clear();
    handles.clear();
    created.clear();
    created_deleted = false;
    last_created.clear();
    last_created_bytes.reset();
    list_bytes.reset();
    unfinished.clear();
    free_space = 0;
    next_handle = 3;
    forgetful_identities = false;
    forgotten = 0;
    disk_capacity = -1;
    disk_was_full = false;
}

void set_disk_capacity(int64_t bytes)
{
    disk_capacity = bytes;
}

// Appends what the disk still takes of `length` bytes; false when that is
// not all of them.
static bool append_what_fits(std::string &to, const char *bytes, std::size_t length)
{
    std::size_t fits = length;
    // With a capacity of 10 and 8 bytes in the file, 2 of 5 new bytes fit. The lower bound of 0
    // matters when the capacity was set below the present size: a negative rest would turn into a
    // huge unsigned count.
    if (disk_capacity >= 0)
        fits = std::min(length, static_cast<std::size_t>(std::max<int64_t>(
                                    0, disk_capacity - static_cast<int64_t>(to.size()))));
    // The part that fits is stored even when the call fails, as a full disk leaves a partial
    // write.
    to.append(bytes, fits);
    // Set anew by each append, so a later one that fits clears it.
    disk_was_full = fits < length;
    return !disk_was_full;
}

bool last_failure_was_full_disk()
{
    return disk_was_full;
}

// An entry is looked at only by its name, which is there or not.
bool last_failure_was_no_entry()
{
    return true;
}

// Can shorten a file or leave its length alone; a length beyond the end is refused.
bool truncate_file(FileHandle file, int64_t length)
{
    std::string *bytes = open_bytes(file);
    if (!bytes || length < 0 || length > static_cast<int64_t>(bytes->size()))
        return false;
    bytes->resize(static_cast<std::size_t>(length));
    return true;
}

void set_forgetful_identities(bool forgetful)
{
    forgetful_identities = forgetful;
}

void put_file(const std::string &name, const std::string &bytes)
{
    // A new string replaces the old one, so handles already open on this name keep the earlier
    // bytes. The file does not count as created by the program.
    files[name] = std::make_shared<std::string>(bytes);
}

void put_directory(const std::string &name)
{
    directories.insert(name);
}

// Points at the live string, so later writes show through it; use memory_file for a copy that
// outlasts deletion.
const std::string *file_bytes(const std::string &name)
{
    auto found = files.find(name);
    return found == files.end() ? nullptr : found->second.get();
}

std::string memory_file(const std::string &name)
{
    const std::string *bytes = file_bytes(name);
    return bytes ? *bytes : std::string();
}

bool memory_file_exists(const std::string &name)
{
    return file_bytes(name) != nullptr;
}

std::map<std::string, std::string> memory_files()
{
    std::map<std::string, std::string> all;
    for (const auto &[name, bytes] : files)
        all[name] = *bytes;
    return all;
}

const std::vector<std::string> &created_files()
{
    return created;
}

bool deleted_a_created_file()
{
    return created_deleted;
}

void set_free_space(int64_t bytes)
{
    free_space = bytes;
}

std::size_t open_handles()
{
    return handles.size();
}

FileHandle open_for_reading(const std::string &name)
{
    auto found = files.find(system_name(name));
    if (found == files.end())
        return NO_FILE;
    handles[next_handle] = OpenFile{found->second};
    return next_handle++;
}

FileHandle create_new_file(const std::string &name, bool *taken)
{
    std::string path = system_name(name);
    // Set before the refusals below, so a caller can tell a name in use from one that cannot be a
    // file, such as an empty one.
    if (taken)
        *taken = files.count(path) || directories.count(path);
    // The test for an empty path must come first, since back() needs a character.
    if (path.empty() || path.back() == '/' || files.count(path) || directories.count(path))
        return NO_FILE;
    auto bytes = std::make_shared<std::string>();
    files[path] = bytes;
    created.push_back(path);
    last_created = path;
    last_created_bytes = bytes;
    handles[next_handle] = OpenFile{bytes};
    return next_handle++;
}

FileHandle reopen_own_file(const std::string &name, const FileIdentity &expected)
{
    FileIdentity identity;
    // With forgetful identities, a file nobody holds open gets a fresh number here, so an identity
    // taken earlier no longer matches and the file is left alone.
    if (!entry_identity(name, identity) || identity != expected)
        return NO_FILE;
    // The entry was just found, so the lookup adds none. Clearing the shared string empties the
    // file for its other handles too.
    std::shared_ptr<std::string> bytes = files[system_name(name)];
    bytes->clear();
    handles[next_handle] = OpenFile{bytes};
    return next_handle++;
}

// The bytes of a join in memory go to a file of their own, not to a stream.
FileHandle open_standard_output()
{
    return NO_FILE;
}

// Fuzzed runs name files; standard input is never their input.
FileHandle open_standard_input()
{
    return NO_FILE;
}

int64_t read_stream(FileHandle file, unsigned char *buffer, std::size_t length)
{
    // No position is kept, so each call reads from the start of the file.
    return read_at(file, 0, buffer, length);
}

// Asks for no more than `least`; there is no gain in reading ahead from memory.
int64_t read_stream_ahead(FileHandle file, unsigned char *buffer, std::size_t least, std::size_t)
{
    return read_stream(file, buffer, least);
}

std::string last_failure_reason()
{
    return "failed in memory";
}

void note_failure(int) {}

int64_t noted_failure()
{
    return 0;
}

// Files in memory are no place for other threads: each piece is hashed as
// the copy goes.
int hashing_threads()
{
    return 0;
}

int current_processor()
{
    return -1;
}

void leave_processor(int) {}

bool close_file(FileHandle file)
{
    // Closing the same handle twice gives false the second time. The bytes stay while a name or a
    // cleanup record shares them.
    return handles.erase(file) == 1;
}

bool flush_to_device(FileHandle file)
{
    return handles.count(file) == 1;
}

void discard_last_output_on_failure()
{
    // Stays in force until keep_last_output_on_failure or a reset, and lets cleanup delete a last
    // output that holds bytes.
    remove_with_bytes = true;
}

void keep_last_output_on_failure()
{
    remove_with_bytes = false;
}

void note_standard_output_closed() {}

// There is no device in memory.
bool is_null_device(const std::string &)
{
    return false;
}

FileHandle open_null_device()
{
    return NO_FILE;
}

bool same_file_name(const std::string &a, const std::string &b)
{
    return a == b;
}

bool is_file_entry(const std::string &name)
{
    return files.count(system_name(name)) == 1;
}

// Shares the bytes now, so the handle may be closed before cleanup. A handle that is not open
// leaves nothing to remove.
void remove_on_failure(const std::string &name, FileHandle file)
{
    auto found = handles.find(file);
    list_to_remove = system_name(name);
    list_bytes = found == handles.end() ? nullptr : found->second.bytes;
}

bool remove_unless_finished(const std::string &name, FileHandle file)
{
    auto found = handles.find(file);
    // The bound holds for the records kept at one time; keep_finished makes room again.
    if (found == handles.end() || unfinished.size() == MOST_UNFINISHED_OUTPUTS)
        return false;
    unfinished[file] = {system_name(name), found->second.bytes};
    return true;
}

void keep_finished(FileHandle file)
{
    unfinished.erase(file);
}

// Deletes the entry `name` while it is still the file that holds `bytes`.
static void delete_if_same(const std::string &name, const std::shared_ptr<std::string> &bytes)
{
    auto found = files.find(name);
    // Compares the pointers, not the contents: another file put under the name stays even if its
    // bytes are equal.
    if (bytes && found != files.end() && found->second == bytes)
        delete_file(name);
}

// The list and the unfinished outputs go whatever they hold, while the last output goes only when
// empty or when remove_with_bytes is set: one holding "x" normally stays. Each record is dropped
// afterwards, so a second call deletes nothing more.
void remove_empty_last_output()
{
    delete_if_same(list_to_remove, list_bytes);
    list_bytes.reset();
    for (const auto &[file, output] : unfinished)
        delete_if_same(output.first, output.second);
    unfinished.clear();
    auto found = files.find(last_created);
    if (last_created_bytes && found != files.end() && found->second == last_created_bytes &&
        (last_created_bytes->empty() || remove_with_bytes))
        delete_file(last_created);
    last_created_bytes.reset();
}

bool delete_file(const std::string &name)
{
    // Only the name goes; open handles still reach the bytes.
    std::string path = system_name(name);
    if (files.erase(path) == 0)
        return false;
    if (std::find(created.begin(), created.end(), path) != created.end())
        created_deleted = true;
    return true;
}

bool is_directory(const std::string &name)
{
    return directories.count(system_name(name)) == 1;
}

// A file's identity is where its bytes are kept.
bool entry_identity(const std::string &name, FileIdentity &identity)
{
    auto found = files.find(system_name(name));
    if (found == files.end())
        return false;
    uint64_t inode = reinterpret_cast<uintptr_t>(found->second.get());
    // An open handle pins the number, so a file held open keeps one identity even when identities
    // are forgetful.
    bool held_open = std::any_of(handles.begin(), handles.end(), [&](const auto &handle) {
        return handle.second.bytes == found->second;
    });
    // Real inode numbers are far below the addresses that stand for them here.
    if (forgetful_identities && !held_open)
        inode = ++forgotten;
    identity = FileIdentity{1, inode};
    return true;
}

bool open_file_identity(FileHandle file, FileIdentity &identity)
{
    std::string *bytes = open_bytes(file);
    if (!bytes)
        return false;
    // The same device number and address as entry_identity gives, so a handle and its name compare
    // equal.
    identity = FileIdentity{1, reinterpret_cast<uintptr_t>(bytes)};
    return true;
}

int64_t file_length(FileHandle file)
{
    std::string *bytes = open_bytes(file);
    return bytes ? static_cast<int64_t>(bytes->size()) : -1;
}

// Gives -1 for a closed handle or negative offset and 0 at or past the end. Near the end the count
// is short: 5 bytes asked for at offset 8 of 10 give 2.
int64_t read_at(FileHandle file, int64_t offset, unsigned char *buffer, std::size_t length)
{
    std::string *bytes = open_bytes(file);
    if (!bytes || offset < 0)
        return -1;
    if (offset >= static_cast<int64_t>(bytes->size()))
        return 0;
    std::size_t from = static_cast<std::size_t>(offset);
    std::size_t count = std::min(length, bytes->size() - from);
    std::memcpy(buffer, bytes->data() + from, count);
    return static_cast<int64_t>(count);
}

bool write_at(FileHandle file, int64_t offset, const unsigned char *buffer, std::size_t length)
{
    std::string *bytes = open_bytes(file);
    // An offset past the end is refused, so a file never gets a gap.
    if (!bytes || offset < 0 || static_cast<std::size_t>(offset) > bytes->size())
        return false;
    std::size_t from = static_cast<std::size_t>(offset);
    // Splits the write at the present end: 5 bytes at offset 8 of 10 replace 2 and append 3. Only
    // the appended ones count against the capacity, and the replaced ones stay changed if the
    // append fails.
    std::size_t over = std::min(length, bytes->size() - from);
    bytes->replace(from, over, reinterpret_cast<const char *>(buffer), over);
    return over == length || append_what_fits(*bytes, reinterpret_cast<const char *>(buffer) + over, length - over);
}

bool write_all(FileHandle file, const unsigned char *buffer, std::size_t length)
{
    std::string *bytes = open_bytes(file);
    if (!bytes)
        return false;
    return append_what_fits(*bytes, reinterpret_cast<const char *>(buffer), length);
}

bool write_all_parts(FileHandle file, const ByteStretch *parts, int count)
{
    // Stops at the first part that fails; the parts before it stay written.
    for (int i = 0; i < count; ++i)
        if (!write_all(file, parts[i].bytes, parts[i].length))
            return false;
    return true;
}

// Disks in memory are always in place, each a disk of its own, with the
// free space the test gave.
std::vector<MountedDisk> mounted_disks()
{
    return {};
}

DiskPlace find_disk_place(const std::string &directory, const std::string &held_root)
{
    DiskPlace place;
    place.in_place = true;
    // Without a held root each directory is its own disk.
    place.root = held_root.empty() ? directory : held_root;
    return place;
}

bool make_folders(const std::string &)
{
    return true;
}

int64_t directory_free_space(const std::string &, int64_t &unit)
{
    unit = 4096;
    return free_space;
}

int64_t disk_free_space(FileHandle file)
{
    return open_bytes(file) ? free_space : -1;
}

int64_t largest_file_size(FileHandle)
{
    return INT64_MAX;
}

// Appends to the output and moves the cursor on. With 10 bytes of input, offset 6 and length 8, it
// copies 4 and leaves offset 10 and length 4, which is INPUT_ENDED. An offset past the end copies
// nothing.
TransferResult copy_input_range(TransferCursor &cursor, unsigned char *, std::size_t)
{
    std::string *from = open_bytes(cursor.in);
    std::string *to = open_bytes(cursor.out);
    if (!from || cursor.offset < 0 || cursor.length < 0)
        return TransferResult::READ_FAILED;
    if (!to)
        return TransferResult::WRITE_FAILED;
    int64_t left = static_cast<int64_t>(from->size()) - cursor.offset;
    int64_t copied = std::max<int64_t>(0, std::min(cursor.length, left));
    if (copied > 0) {
        // `from` and `to` may be one string when a piece is its own input.
        std::string moved = from->substr(static_cast<std::size_t>(cursor.offset),
                                         static_cast<std::size_t>(copied));
        if (!append_what_fits(*to, moved.data(), moved.size()))
            return TransferResult::WRITE_FAILED;
        // Hashed only once the whole stretch is stored. A failed append returns earlier with the
        // cursor unmoved, though some bytes may have been added.
        if (cursor.beside != nullptr)
            hash_piece_bytes(cursor.beside, reinterpret_cast<const unsigned char *>(moved.data()),
                             moved.size());
    }
    cursor.offset += copied;
    cursor.length -= copied;
    return cursor.length > 0 ? TransferResult::INPUT_ENDED : TransferResult::DONE;
}

TransferResult copy_stream(TransferCursor &cursor, unsigned char *, std::size_t)
{
    // No streams exist here, so only a copy of nothing can succeed.
    return cursor.length == 0 ? TransferResult::DONE : TransferResult::READ_FAILED;
}
