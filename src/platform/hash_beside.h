// The digests of a series' pieces (the SHA-256 of a checksum list, the
// sums of a recovery set), made on threads of their own while the copy
// goes on. The copy hands each piece's bytes over in order, as
// stretches of the input to read again or as bytes, and takes the digest
// when it needs it; a piece's hash runs on one thread, several pieces' side
// by side. A piece's first 64 KiB are hashed on the copy thread, so that a
// short piece wakes no thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_handle.h"
#include "platform/hash.h"

// A piece's hash being made; its insides belong to the platform file.
struct PieceHash;

enum class HashOutcome { MADE, READ_FAILED, INPUT_SHRANK, HASH_FAILED };

// A new hash for the next piece; nullptr when the library cannot make one.
// Waits while the hashes started before and not yet made are many.
PieceHash *start_piece_hash();

// The next `length` bytes of the piece are those of `in` from `offset`, a
// file that can be read by position and stays open until the digest is
// taken; the stretch may be read before the copy has moved it.
void hash_input_stretch(PieceHash *hash, FileHandle in, int64_t offset, int64_t length);

// The next bytes of the piece are these (they are copied).
void hash_piece_bytes(PieceHash *hash, const unsigned char *bytes, std::size_t length);

// Everything is handed over: the digest can be made while the copy goes on.
void close_piece_hash(PieceHash *hash);

// Whether the hash is through with all it was handed, so that taking its
// digest does not wait.
bool piece_hash_made(PieceHash *hash);

// Whether the piece went to the hashing threads; one that did not was
// hashed on the copy thread, and its digest is made once it is closed.
bool piece_hash_queued(PieceHash *hash);

// Instead of a SHA-256, the sums a recovery set takes of a piece: its MD5,
// the MD5 of its first `start_length` bytes, and the MD5 and CRC-32 of each
// of its slices of `slice_size` bytes (0: the piece is one slice); the same
// hand-over. nullptr when the library cannot make them.
PieceHash *start_recovery_sums(int64_t start_length, int64_t slice_size);

// The checksums of one slice, padded with zero bytes to the slice size.
struct SliceChecksum {
    std::string hash; // MD5
    uint32_t crc = 0; // CRC-32
};

struct RecoverySums {
    std::string hash; // 16 bytes each
    std::string start_hash;
    std::vector<SliceChecksum> slices; // every slice but the last
    // The last slice's, still open for its padding: its MD5 goes on (from
    // the whole piece's where it is the only one), and its CRC-32.
    Md5 *slice_hash = nullptr;
    uint32_t crc = 0;
};

// As finish_piece_hash, for the sums of start_recovery_sums; MADE only
// with every one of them made.
HashOutcome finish_recovery_sums(PieceHash *hash, RecoverySums &sums);

// Waits until everything handed over is hashed and frees the hash. MADE
// with the 32 bytes in `digest`; READ_FAILED with the failure noted as this
// thread's own; INPUT_SHRANK when a stretch was no longer all there.
HashOutcome finish_piece_hash(PieceHash *hash, std::string &digest);

// Gives the hash up, waiting for the bytes being hashed, and frees it.
void drop_piece_hash(PieceHash *hash);
