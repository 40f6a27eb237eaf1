// The checksum list of a series: BASE.sha256 beside the pieces, a line
// "HEX  NAME" for each, as sha256sum writes and checks it, so the pieces
// can be checked where they lie with or without splynt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A line of a list: a piece's name (its last component) and its digest.
struct ListedPiece {
    std::string name;
    std::string digest; // 64 lower-case hexadecimal digits
};

// The list of the series whose base is `base`.
std::string checksum_list_name(const std::string &base);

// A digest's bytes as 64 lower-case hexadecimal digits.
std::string hex_digest(const std::string &digest);

struct PieceHash;

// Adds the line of the output `name`, whose digest `hash` is making.
void add_checksum_line(const std::string &name, PieceHash *hash);

// The space the list takes on a disk whose unit of space is `unit`, once it
// holds a line for the output `name` too.
int64_t checksum_list_room(const std::string &name, int64_t unit);

// Opens the list `list_name` for this disk: creates it, or empties the one
// this run made there (`of_this_run`, as the series' guard tells it); false,
// with nothing done, when another entry is in the way. Any other failure is
// error 9.
bool open_checksum_list(const std::string &list_name, bool of_this_run);

// Closes the open list, not yet written, and removes it.
void drop_checksum_list(const std::string &list_name);

// Writes every line so far into the open list and closes it; a failure is
// error 9.
void write_checksum_list(const std::string &list_name);

// Reads the list `list_name`; false when there is none, or it holds no line
// in the form sha256sum writes.
bool read_checksum_list(const std::string &list_name, std::vector<ListedPiece> &pieces);
