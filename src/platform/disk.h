// Files and disks: every call the program makes on them passes here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_handle.h"

// What tells one file from every other on the machine: its device and inode.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileIdentity &) const = default;
};

// Opens an existing regular file or block device; NO_FILE for anything else
// (missing, a directory, a pipe, a terminal).
FileHandle open_for_reading(const std::string &name);

// Whether the transfer drops from the page cache what it has moved of the
// input `file`: one opened by open_for_reading while its start was not
// cached.
bool drops_cache_behind(FileHandle file);

// Standard input as a stream to read the input from; NO_FILE when it is a
// terminal, which the keys need.
FileHandle open_standard_input();

// Standard output was closed when the process began (it now writes to
// /dev/null): a join that sends its bytes there would keep nothing.
void note_standard_output_closed();

// Standard input was closed when the process began (it now reads from
// /dev/null): it is no input, though it reads as an empty one.
void note_standard_input_closed();

// Bytes of the stream `file` that a read took ahead and read_stream hands out
// next, before any the system still holds; 0 for anything else.
std::size_t stream_bytes_held(FileHandle file);

// Creates a new, empty file; never opens or truncates an existing entry
// (when one is in the way, `*taken` is set). The file is remembered as the
// last output, for remove_empty_last_output.
FileHandle create_new_file(const std::string &name, bool *taken = nullptr);

// Removes the last file create_new_file made, when it is still empty and its
// directory entry is still that file: a failed run leaves no empty piece to
// stop its retry. The files of remove_on_failure and remove_unless_finished
// go too. Safe in a signal handler.
void remove_empty_last_output();

// From now on, remove_empty_last_output removes the last file also when it
// holds bytes: an unfinished join is no file to keep.
void discard_last_output_on_failure();

// From now on, it removes the last file only when it is empty again: a join
// whose pieces so far may be the whole series keeps them.
void keep_last_output_on_failure();

// A failing run removes also the file `name`, open as `file` and made by
// create_new_file, whatever it holds, while its entry is still that file:
// a checksum list that names no piece yet. NO_FILE forgets it.
void remove_on_failure(const std::string &name, FileHandle file);

// How many files remove_unless_finished holds at once: the index and up to
// 99 recovery files, all open while their slices are written side by side.
constexpr int MOST_UNFINISHED_OUTPUTS = 100;

// A failing run, or one ended by a signal, removes also the file `name`,
// open as `file` and made by create_new_file, whatever it holds, while its
// entry is still that file: an output that is no whole file until its last
// byte is written. False when it cannot be held (the table is full).
bool remove_unless_finished(const std::string &name, FileHandle file);

// The file `file` is written whole: a failing run keeps it.
void keep_finished(FileHandle file);

// Opens again, emptied, a file this run created: only when the entry `name`
// is still the regular file `expected`; NO_FILE otherwise.
FileHandle reopen_own_file(const std::string &name, const FileIdentity &expected);

// Standard output, for the bytes of a join that goes there; NO_FILE when it
// was closed when the process began.
FileHandle open_standard_output();

// True when the entry `name` is the system's null device, which takes every
// byte and keeps none, by what it is: /dev/null under any name on POSIX.
// Windows knows NUL by its name alone (names_the_null_device).
bool is_null_device(const std::string &name);

// The null device, open for writing.
FileHandle open_null_device();

// True when two names in one directory name one file as the system
// compares names: byte for byte here, without regard to case on Windows.
bool same_file_name(const std::string &a, const std::string &b);

// True when the directory entry `name` is a regular file or a symbolic
// link: the kinds of entry a run may delete to write in their place.
bool is_file_entry(const std::string &name);

// Closes a file; false when the close reports that written data was lost.
bool close_file(FileHandle file);

// Forces written data onto the device before the user takes the disk away.
bool flush_to_device(FileHandle file);

// False when nothing was deleted, with the reason noted.
bool delete_file(const std::string &name);

// Only the POSIX rules for names ask this, so Windows has none.
bool is_directory(const std::string &name);

// The file that the directory entry `name` is (a symbolic link is only a
// link); false when there is no such entry or it cannot be looked at, with
// the reason noted.
bool entry_identity(const std::string &name, FileIdentity &identity);

// The file that `file` has open; false when it cannot be told.
bool open_file_identity(FileHandle file, FileIdentity &identity);

// Length of an open input: the size of a regular file, the end of a block
// device; -1 on failure. Pseudo-files may hold more or less than it says.
int64_t file_length(FileHandle file);

// Reads `length` bytes at `offset`, continuing short reads; returns the count
// read (less only at the end of the file) or -1 when the read fails.
int64_t read_at(FileHandle file, int64_t offset, unsigned char *buffer, std::size_t length);

// Reads up to `length` bytes of a stream, continuing short reads, so that
// less comes back only at its end; -1 when a read fails.
int64_t read_stream(FileHandle file, unsigned char *buffer, std::size_t length);

// The same, reading on until `least` bytes came, and taking up to `most` of
// what the stream holds by then: no longer a wait, fewer calls.
int64_t read_stream_ahead(FileHandle file, unsigned char *buffer, std::size_t least, std::size_t most);

// Writes all `length` bytes; false on a failed or short write.
bool write_all(FileHandle file, const unsigned char *buffer, std::size_t length);

// Bytes to write, one stretch of several that go out together.
struct ByteStretch {
    const unsigned char *bytes;
    std::size_t length;
};

// Writes the `count` stretches of `parts` in order, in as few calls as the
// system allows; false on a failed or short write.
bool write_all_parts(FileHandle file, const ByteStretch *parts, int count);

// Writes all `length` bytes at `offset`, over what the file holds there;
// false on a failed or short write.
bool write_at(FileHandle file, int64_t offset, const unsigned char *buffer, std::size_t length);

// True when the last failed write failed for want of space on its disk (or
// of room in its file), rather than for a fault.
bool last_failure_was_full_disk();

// True when the last failed look at an entry failed because there is no such
// entry, rather than for a fault.
bool last_failure_was_no_entry();

// Cuts the file `file` back to its first `length` bytes.
bool truncate_file(FileHandle file, int64_t length);

// Bytes the user may still write on the file system that holds `file`,
// bounded by the largest file it can hold; -1 when it cannot be measured.
int64_t disk_free_space(FileHandle file);

// The largest file the file system that holds `file` can take, where the
// platform knows a bound (4 GiB less a byte on FAT); INT64_MAX elsewhere.
int64_t largest_file_size(FileHandle file);

// A disk in the system's list of what is mounted: the place it is mounted
// at (a directory, a drive) and what tells this mount from an earlier one
// at the same place.
struct MountedDisk {
    std::string place;
    std::string mount;
    bool operator==(const MountedDisk &) const = default;
};

// The disks mounted now, in the system's order; empty where the system
// keeps no such list (portable POSIX).
std::vector<MountedDisk> mounted_disks();

// What a disk pause finds of the disk for a directory.
struct DiskPlace {
    // The directory is there; with a root held from an earlier pause, a
    // disk is mounted at that root.
    bool in_place = false;
    // Its disk is the system's own ("/" on POSIX) or a fixed or network drive.
    bool system_disk = false;
    // Where the disk is, or is expected: the nearest mount point at or
    // above the directory, or its drive; for a directory on the system's
    // own disk the directory itself, for one that is not there its first
    // missing folder. `below` is the rest of the directory, from its
    // separator on ("" when it is the root).
    std::string root;
    std::string below;
    // The reason line when the disk is not in place, or is the system's
    // own: "NAME: REASON".
    std::string missing;
};

// At a disk pause, after the key: where the disk for `directory` is. With
// `held_root` (a root found at the first pause), whether a disk is mounted
// at that root now.
DiskPlace find_disk_place(const std::string &directory, const std::string &held_root);

// Makes the folders of `directory` that are missing; false when one cannot
// be made, with the reason noted.
bool make_folders(const std::string &directory);

// Bytes the user may still write in the directory `directory`, and the
// unit its file system gives them out in (`unit`, -1 when it cannot be
// told); -1 when it cannot be measured.
int64_t directory_free_space(const std::string &directory, int64_t &unit);

// The system's words for why the last failed call of this layer failed (or
// the program's own, for an input refused for its kind).
std::string last_failure_reason();

// For the other platform files: notes `error` as the reason of a failure.
void note_failure(int error);

// The reason the calling thread noted last, to be noted again on another.
int64_t noted_failure();

// How many threads hash beside the copy (hash_beside.h), from the number of
// cores: one where there is one. 0 makes every hash on the calling thread.
int hashing_threads();

// The processor the calling thread runs on; -1 where the system does not say.
int current_processor();

// Moves the calling thread off `processor` and lets it run anywhere it could
// again: a thread just started first runs where its starter runs, and the
// two would share that core for tens of milliseconds. Nothing where the
// thread may run there alone or the system cannot move it.
void leave_processor(int processor);
