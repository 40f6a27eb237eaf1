// Files and disks: every call the program makes on them passes here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

using FileHandle = int;
constexpr FileHandle NO_FILE = -1;

// Makes a file-size limit show as a failed write; called once at start-up.
void setup_disk();

// Opens an existing regular file or block device whose length can be found
// by seeking; NO_FILE for anything else (missing, a directory, a pipe).
FileHandle open_for_reading(const std::string &name);

// Creates a new, empty file; never opens or truncates an existing entry.
FileHandle create_new_file(const std::string &name);

// Closes a file; false when the close reports that written data was lost.
bool close_file(FileHandle file);

// Forces written data onto the device before the user takes the disk away.
bool flush_to_device(FileHandle file);

void delete_file(const std::string &name);

// True for any directory entry of that name, a dangling symbolic link too.
bool file_exists(const std::string &name);

bool is_directory(const std::string &name);

// True when the directory entry `name` (not following a symbolic link) is
// the very file that `file` has open.
bool is_same_file(const std::string &name, FileHandle file);

// Length of an open input found by seeking to its end; -1 on failure.
int64_t file_length(FileHandle file);

// Reads `length` bytes at `offset`, continuing short reads; returns the count
// read (less only at the end of the file) or -1 when the read fails.
int64_t read_at(FileHandle file, int64_t offset, unsigned char *buffer, std::size_t length);

// Writes all `length` bytes; false on a failed or short write.
bool write_all(FileHandle file, const unsigned char *buffer, std::size_t length);

// Bytes the user may still write on the file system that holds `file`,
// bounded by the largest file it can hold; -1 when it cannot be measured.
int64_t disk_free_space(FileHandle file);
