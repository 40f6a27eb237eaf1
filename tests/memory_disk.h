// Files and disks in memory, linked in place of the platform's disk and
// transfer services, so a run inside a test or fuzz target can name,
// create and delete any file without touching the machine.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

void reset_memory_disk();
void put_file(const std::string &name, const std::string &bytes);
void put_directory(const std::string &name);

// The contents of a file, or nullptr when there is none of that name.
const std::string *file_bytes(const std::string &name);
// The same as a copy, "" when there is none; and whether there is one.
std::string memory_file(const std::string &name);
bool memory_file_exists(const std::string &name);
// Every file, by name, with its contents.
std::map<std::string, std::string> memory_files();

// Every file the program created since the reset, in order, and whether it
// deleted one of them again.
const std::vector<std::string> &created_files();
bool deleted_a_created_file();

// With `forgetful` set, a file nobody holds open gets a new inode number
// each time it is looked at, as on FAT once the kernel forgets it.
void set_forgetful_identities(bool forgetful);

// How many bytes each output can take in fact, whatever disk_free_space
// says: a write beyond them fails as on a full disk. -1: no such bound.
void set_disk_capacity(int64_t bytes);

// What disk_free_space answers for every output; -1 is an invalid drive.
void set_free_space(int64_t bytes);

// Files the program still holds open.
std::size_t open_handles();
