// The recovery slices summed up while the split writes its pieces. PAR2
// gives the pieces' slices their constants in the order of their File IDs,
// which depend on every piece's name, length and first 16 KiB. The first
// recovery slice (exponent 0) takes every slice with the factor 1, whatever
// its constant, so one recovery slice of pieces whole needs no order at
// all; slices smaller than a piece, or more recovery slices, need the
// order and the slice size before the first piece, which a split of a file
// by size alone can foretell: every piece's length and start are known
// from the input. The pieces' checksums are made on the way too, on the hashing threads, and a
// file's stretches are read again and added to the slices on threads of
// their own, so that the copy still moves them in the kernel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/hash.h"
#include "platform/hash_beside.h"
#include "platform/read_beside.h"
#include "recovery/gf16.h"
#include "recovery/packets.h"

// A piece the feed has seen whole.
struct FedPiece {
    std::string name; // as the series gives it
    uint64_t length = 0;
    PieceHash *sums = nullptr; // until its checksums below are made
    RecoverySums made;
};

// A piece as the split is foretold to make it.
struct ForetoldPiece {
    std::string name;
    uint64_t length = 0;
    std::string start_hash;
};

struct RecoveryFeed;

// The slices one reader adds a file's stretches to: `count` of them from
// `first`, with the product tables of the input slice it added last. Only
// its reader's thread touches it while stretches are handed over.
struct SliceShare {
    RecoveryFeed *feed = nullptr;
    uint32_t first = 0;
    uint32_t count = 0;
    StretchReader *reader = nullptr;
    uint64_t tables_slice = UINT64_MAX;
    std::vector<ProductTables> tables;
    bool kept = true; // false once a piece went past the slices or the memory
};

struct RecoveryFeed {
    int64_t memory_limit = 0;
    // False once the slices would have taken more than memory_limit, or the
    // pieces came out other than foretold: they are then read again.
    bool slices_kept = true;
    std::vector<std::vector<unsigned char>> slices; // the sums so far, exponents from 0
    // Without pieces foretold, one slice that is each piece whole (slice_size
    // 0), as long as the longest so far.
    uint64_t slice_size = 0;
    uint32_t per_piece = 1; // recovery slices for each piece rebuilt
    // With pieces foretold: each one, the number of its first input slice,
    // and the exponent of every input slice's constant.
    std::vector<ForetoldPiece> foretold;
    std::vector<uint32_t> foretold_firsts;
    std::vector<uint32_t> input_exponents;
    // The slices shared out between the readers, each on a thread of its
    // own; made at the first stretch, once the feed stays where it is.
    std::vector<SliceShare> shares;
    bool handed = false; // stretches were handed to the readers since they were last settled
    // The piece being written: the bytes seen or handed over, and their
    // checksums being made.
    uint64_t fed = 0;
    PieceHash *sums = nullptr;
    std::vector<FedPiece> pieces;
};

// A feed of one slice a piece, which may take `memory_limit` bytes, made
// room for `expected` at once where that fits.
RecoveryFeed start_recovery_feed(int64_t memory_limit, int64_t expected);

// A feed that rebuilds `count` pieces of those `foretold`, whose order it
// sets now, the longest cut into `per_piece` slices; false when the slices
// do not fit `memory_limit` (nothing is kept).
bool start_foretold_feed(RecoveryFeed &feed, uint32_t count, uint32_t per_piece, int64_t memory_limit,
                         const std::vector<ForetoldPiece> &foretold);

// A piece begins; false when its hashes cannot be made.
bool start_fed_piece(RecoveryFeed &feed);

// The piece's next bytes, as they are written; a ByteWatcher's `see`.
void see_piece_bytes(void *feed, const unsigned char *bytes, std::size_t length);

// The piece's next bytes are those of `in` from `offset`, which stays open:
// its checksums and the slices read them again on threads of their own, so
// the copy need not show them.
void sum_input_stretch(RecoveryFeed &feed, FileHandle in, int64_t offset, int64_t length);

// The piece's next bytes for the slices alone, on the copy thread.
void add_to_slices(void *feed, const unsigned char *bytes, std::size_t length);

// The piece is to be seen again from its start: what was seen of it is
// taken out of the slices by adding it once more (`bytes`, from byte `at`
// of the piece), then start_fed_piece.
void unsee_piece_bytes(RecoveryFeed &feed, uint64_t at, const unsigned char *bytes, std::size_t length);

// The piece is whole and closed as `name`. Its checksums are taken once
// they are made, so that the copy does not wait for them.
void finish_fed_piece(RecoveryFeed &feed, const std::string &name);

// True when the slices are whole for the pieces seen: kept in memory, the
// pieces as foretold, where they were, and every piece's checksums made
// (it waits for them). Otherwise the pieces are to be read again: also
// when a hashing thread could not read the input again, since the pieces
// hold what the copy read.
bool feed_holds_slices(RecoveryFeed &feed);

// The set of the pieces seen, once feed_holds_slices, for slices of the
// feed's size (or the longest piece, to a multiple of 4); empty pieces are
// left out. The pieces' hashes are used up; false when one failed.
bool fed_recovery_set(RecoveryFeed &feed, RecoverySet &set);

// Drops every piece seen: the hashes go, the slices are zero again, and
// no order foretold holds any more.
void clear_recovery_feed(RecoveryFeed &feed);
