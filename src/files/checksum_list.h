// The checksum list of a series: BASE.sha256 beside the pieces, a line
// "HEX  NAME" for each, as sha256sum writes and checks it, so the pieces
// can be checked where they lie with or without splynt.
#pragma once

#include <cstdint>
#include <string>
#include <cstddef>
#include <vector>

#include "platform/disk.h"

// A line of a list: a piece's name (its last component) and its digest.
struct ListedPiece {
    std::string name;
    std::string digest; // 64 lower-case hexadecimal digits
    int64_t line = 0;   // where it stands in the list, from 1
};

// A list as read: its checksum lines in the order they stand, and what its
// last lines say of the series.
struct ReadList {
    std::vector<ListedPiece> pieces;
    bool complete = false; // a "complete" line, or neither line: the series ends with the list
    bool so_far = false;   // only "so far" lines: the list of a disk before the last
    int64_t bytes = -1;    // the length the "complete" line gives; -1 without one
    int64_t so_far_bytes = -1; // the length the last "so far" line gives; -1 without one
    // The first line that is neither a checksum line nor a comment, or a
    // "complete" line whose count is not the checksum lines'; 0 for none.
    int64_t bad_line = 0;
};

struct PieceHash;

// A line whose digest is still being made: where its digits go in the
// lines (zeros until then), and the piece's length.
struct PendingDigest {
    std::size_t digits = 0;
    PieceHash *hash = nullptr;
    int64_t length = 0;
};

// The list a split writes as its pieces are made: its lines so far, what
// the open file holds, and the digests still being made.
struct ChecksumList {
    std::string lines;            // the line for each output so far
    int64_t listed_count = 0;     // the outputs those lines name
    int64_t listed_bytes = 0;     // and their lengths added up
    // A split that goes on after the last piece of an interrupted run's
    // list: that list's lines, carried on.
    std::string carried_lines;
    std::string written;          // what the open list holds, as written last
    // How much of `written` is lines: those were whole when written and
    // never change, so each rewrite builds and compares only what follows.
    std::size_t written_lines = 0;
    // A write over the open list's bytes was read back; it did not take, so
    // the list is made anew each time (some FUSE drivers of FAT).
    bool rewrite_checked = false;
    bool made_anew = false;
    // Lines whose digest is still being made, in the order of the lines.
    std::vector<PendingDigest> pending_digests;
    FileHandle file = NO_FILE;    // the list, open on the current disk
};

// The list of the series whose base is `base`.
std::string checksum_list_name(const std::string &base);

// A digest's bytes as 64 lower-case hexadecimal digits.
std::string hex_digest(const std::string &digest);

// Adds the line of the output `name`, `length` bytes, whose digest `hash`
// is making.
void add_checksum_line(ChecksumList &list, const std::string &name, PieceHash *hash, int64_t length);

// The space the list takes on a disk whose unit of space is `unit`, made
// at its full length before the output `name` is written there.
int64_t checksum_list_room(ChecksumList &list, const std::string &name, int64_t unit);

// Takes the checksum lines of `read`, `bytes` bytes of pieces, as this
// run's own so far: the list of an interrupted run, carried on.
void carry_on_checksum_list(ChecksumList &list, const ReadList &read, int64_t bytes);

// True when the list `list_name` is one that an interrupted run of this
// series left on a disk: its checksum lines are the first of those carried on.
bool is_carried_list(const ChecksumList &list, const std::string &list_name);

// Opens the list `list_name` for this disk, before the output `next_output`
// is created there: creates it, or empties the one this run made there
// (`of_this_run`, as the series' guard tells it), and writes what is true
// so far; a file it makes joins `created`. Under fit-to-disk it is made as
// long as it will be once it names `next_output`, so the piece cannot take
// its room. False, with nothing done, when another entry is in the way. Any
// other failure is error 9.
bool open_checksum_list(ChecksumList &list, std::vector<FileIdentity> &created, const std::string &list_name,
                        bool of_this_run, const std::string &next_output);

// Closes the open list and removes it: its series was declined.
void drop_checksum_list(ChecksumList &list, const std::string &list_name);

// Writes into the open list every line so far but the last once their
// digests are made, and the last if its digest is made, with a "so far"
// line that counts them: the copy does not wait for the last piece's hash.
// A failure is error 9; a list made anew joins `created`.
void update_checksum_list(ChecksumList &list, std::vector<FileIdentity> &created, const std::string &list_name);

// Writes into the open list every line so far, once their digests are
// made, and its last line, "so far" or, when the series is `complete`,
// "complete", then closes the list; under the disk pause its bytes are on
// the disk first.
void finish_checksum_list(ChecksumList &list, std::vector<FileIdentity> &created, const std::string &list_name,
                          bool complete);

// Reads the list `list_name`; false when there is none.
bool read_checksum_list(const std::string &list_name, ReadList &list);
