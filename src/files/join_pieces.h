// The pieces of a join: naming them, reading their checksum list, and
// copying each into the output.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "files/checksum_list.h"

// Where a join stands, from one piece to the next.
struct JoinState {
    std::string base;               // the series: the first piece's name without its extension
    int64_t number = 0;             // the number of the piece to read next
    std::vector<ListedPiece> list;  // the checksum list in force; empty without one
    std::set<std::string> joined;   // the names of the pieces copied so far
    bool piece_open = false;        // `in_file` holds the piece `number` names
    bool to_standard_output = false; // the output is "-" of the command line
};

// Starts the series from `in_name`: the first piece as given, or a name
// without an extension for its .001.
void begin_join(JoinState &join);

std::string current_piece(const JoinState &join);

// Opens the first piece and reads the list beside it (/V without one is an
// error); when the piece cannot be opened, reports error 4 and empties
// `in_name`, so the dialogue asks again.
bool open_first_piece(JoinState &join);

// Takes the checksum list beside the current piece, when there is one, in
// place of any list read before it; true when a list is in force.
bool read_list_beside(JoinState &join);

// The checksum list's name beside the current piece.
std::string join_list_name(const JoinState &join);

// Opens the current piece; false when there is no entry of its name. A
// piece that is there but cannot be read is error 11.
bool open_current_piece(JoinState &join);

// True when the directory entry `name` is one of the series' pieces that
// are there, from the current one on.
bool is_piece_of_join(const JoinState &join, const std::string &name);

// True when the list in force names the piece `name`, and when it names it
// last.
bool is_listed(const JoinState &join, const std::string &name);
bool ends_list(const JoinState &join, const std::string &name);

// The first piece the list names that was not joined, or "".
std::string first_listed_not_joined(const JoinState &join);

// Announces the open current piece and appends it to the output; with /V its
// digest must be the listed one. A piece that does not match, the input
// that fails or the output that does are errors that end the run.
void copy_current_piece(JoinState &join);

// After a join that stopped at a missing piece: a note when a piece with a
// higher number exists, since the series may then be incomplete.
void note_later_piece(const JoinState &join);
