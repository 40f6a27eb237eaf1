// The recovery slice summed up while the split writes its pieces. PAR2
// gives the pieces' slices their constants in the order of their File IDs,
// which depend on every piece's length and first 16 KiB, so that order is
// known only at the end; but the first recovery slice (exponent 0) takes
// every slice with the factor 1, whatever its constant: with one recovery
// slice the pieces need not be read again. The pieces' checksums are made
// on the way too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/hash.h"
#include "recovery/packets.h"

// A piece the feed has seen whole.
struct FedPiece {
    std::string name; // as the series gives it
    uint64_t length = 0;
    std::string hash;
    std::string start_hash;
    Md5 *slice_hash = nullptr; // goes on from the whole piece's hash, for the padding
    uint32_t crc = 0;
};

struct RecoveryFeed {
    int64_t memory_limit = 0;
    // False once the slice would have taken more than memory_limit: the
    // pieces are then read again after the split.
    bool slice_kept = true;
    std::vector<unsigned char> slice; // the sum of the pieces so far
    // The piece being written: the bytes seen, and their checksums.
    uint64_t fed = 0;
    Md5 *hash = nullptr;
    Md5 *start_hash = nullptr;
    uint32_t crc = 0;
    std::vector<FedPiece> pieces;
};

// A feed whose slice may take `memory_limit` bytes, made room for
// `expected` at once where that fits.
RecoveryFeed start_recovery_feed(int64_t memory_limit, int64_t expected);

// A piece begins; false when its hashes cannot be made.
bool start_fed_piece(RecoveryFeed &feed);

// The piece's next bytes, as they are written; a ByteWatcher's `see`.
void see_piece_bytes(void *feed, const unsigned char *bytes, std::size_t length);

// The piece is to be seen again from its start: what was seen of it is
// taken out of the slice by adding it once more (`bytes`, from byte `at`
// of the piece), then start_fed_piece.
void unsee_piece_bytes(RecoveryFeed &feed, uint64_t at, const unsigned char *bytes, std::size_t length);

// The piece is whole and closed as `name`; false when its hashes failed.
bool finish_fed_piece(RecoveryFeed &feed, const std::string &name);

// The set of the pieces seen, for slices of `slice_size` bytes (the
// longest piece, to a multiple of 4); empty pieces are left out. The
// pieces' hashes are used up; false when one failed.
bool fed_recovery_set(RecoveryFeed &feed, RecoverySet &set);

// Drops every piece seen: the hashes go, the slice is zero again.
void clear_recovery_feed(RecoveryFeed &feed);
