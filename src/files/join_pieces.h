// The pieces of a join: naming them, the plan of what to join (from the
// checksum list, or by numbers), copying each into the output, and the
// rules that end a join.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/checksum_list.h"
#include "files/output_series.h"
#include "platform/disk.h"
#include "platform/hash_beside.h"
#include "platform/transfer.h"

// A piece joined: its number, and the digest the list in force gave it
// ("" for none).
struct JoinPiece {
    int64_t number = 0;
    std::string digest;
};

// With /V, a piece copied whose digest is still being made while the next
// piece is copied.
struct UncheckedPiece {
    std::string name;
    FileHandle file = NO_FILE; // kept open until the digest is made: the hash reads it
    PieceHash *hash = nullptr;
    std::string digest; // the listed one
};

// Where a join stands, from one piece to the next.
struct JoinState {
    std::string base;               // the series: the first piece's name without its extension
    bool piece_named = false;       // the user named a piece, not only the series
    int64_t number = 0;             // the number of the piece to read next
    std::string list_name;          // the checksum list in force; "" without one
    ReadList list;                  // what it says
    bool list_read = false;         // a list has been read, on any disk
    std::vector<int64_t> plan;      // without the disk pause: the number of every piece to join, in order
    std::vector<JoinPiece> joined;  // the pieces copied so far
    std::vector<UncheckedPiece> unchecked; // of those, the ones whose digests are still being made
    int64_t bytes_joined = 0;
    FileHandle piece_file = NO_FILE; // the piece `number` names, while it is open
    OpenOutput output;              // the joined file
    KeptFileSystem output_system;   // what the transfer learnt of its file system, asked once a join
    CreatedFiles created;           // the output, once made
    DiskMount disk;                 // under the disk pause: where the disks are
    bool to_standard_output = false; // the output is "-" of the command line
    bool to_null_device = false;    // the output keeps nothing
};

// Starts the series from `in_name`: the first piece as given, or a name
// without an extension for its .001. As the split named the series, a
// point that begins the last component starts no extension (.profile.001).
void begin_join(JoinState &join);

std::string current_piece(const JoinState &join);

// Without the disk pause: reads the list beside the first piece and plans
// the join from it, or without one begins at the piece given (/V without a
// list is error 15), and opens the first piece. A list that cannot be used
// is error 18. False, after error 4, when the first piece given cannot be
// opened.
bool open_first_piece(JoinState &join);

// Without a list, once the output is made: the pieces in number order from
// the first, until a number is missing.
void plan_by_numbers(JoinState &join);

// Under the disk pause: reads the list on the disk in the drive, if there
// is one; it becomes the list in force when it names the current piece
// (on the first disk, the join then begins at its first piece). True when
// the disk holds a list.
bool read_list_on_disk(JoinState &join, bool first);

// True when the join is over after the piece copied last: it was the last
// piece of a list in force that is complete.
bool list_ends_join(const JoinState &join);

// Opens the current piece; false when there is no entry of its name. A
// piece that is there but cannot be read is error 11; one that is the
// output is error 9.
bool open_current_piece(JoinState &join);

// True when the file `identity` is one of the series' pieces or its list.
bool is_part_of_series(const JoinState &join, const FileIdentity &identity);

// Announces the open current piece and appends it to the output; with /V its
// digest must be the listed one. A piece that does not match, the input
// that fails or the output that does are errors that end the run. Without
// the disk pause, a piece hashed on the threads gets its verdict once the
// next piece is copied, before anything else the join says.
void copy_current_piece(JoinState &join);

// With /V: waits for the digests of the pieces copied that are still being
// made and checks each against the list, in order.
void check_joined_pieces(JoinState &join);

// After the last piece, and its verdict: with a complete list, the bytes
// joined must be the list's (error 19), and a piece after the list's last
// gets a note; without a list, a piece after a gap gets one.
void finish_join(JoinState &join);
