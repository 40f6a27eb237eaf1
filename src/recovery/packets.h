// The packets of a PAR2 2.0 recovery set: what the index file and each
// recovery file hold about the set's files, in the format's byte order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/hash.h"
#include "platform/hash_beside.h"

// The format's hashes are MD5, of 16 bytes.
constexpr std::size_t HASH_BYTES = 16;
// The first bytes of a file that its second hash covers.
constexpr std::size_t HASHED_START = 16384;
// A packet's header: magic, length, hash, set identifier and type.
constexpr std::size_t PACKET_HEADER_BYTES = 64;

// One file of the set, as its File Description and slice checksum packets
// tell it.
struct SetFile {
    std::string name;       // as the set names it, relative to the index file
    uint64_t length = 0;
    std::string hash;       // MD5 of the whole file
    std::string start_hash; // MD5 of its first HASHED_START bytes
    std::vector<SliceChecksum> slices;
    std::string id;         // its File ID, made by make_recovery_set
};

// A recovery set: its files in the order the main packet lists them (by
// File ID), which is also the order of their slices' constants.
struct RecoverySet {
    uint64_t slice_size = 0;
    std::vector<SetFile> files;
    std::string id; // the Recovery Set ID
};

// The set of `files` cut into slices of `slice_size` bytes: File IDs made,
// the files sorted by them, the set's ID made from its main packet.
RecoverySet make_recovery_set(uint64_t slice_size, std::vector<SetFile> files);

// The File ID of `file`: MD5 of its start hash, length and name.
std::string file_id(const SetFile &file);

// A whole packet of the set `set_id` with type `type` (16 bytes) and `body`.
std::string make_packet(const std::string &set_id, const char *type, const std::string &body);

// The main, File Description and slice checksum packets of the set: what
// the index file holds, and each recovery file again.
std::string set_packets(const RecoverySet &set);

// The packet that names the program that made the file.
std::string creator_packet(const RecoverySet &set);

// A Recovery Slice packet is written in two parts, its data being large:
// the hash over everything its header's hash covers is begun here, the
// data is added to it, and the header comes from the finished hash.
Md5 *start_recovery_packet_hash(const RecoverySet &set, uint32_t exponent);
std::string recovery_packet_header(const RecoverySet &set, uint32_t exponent,
                                   const std::string &packet_hash);

// The format numbers at most this many input slices: the constants of
// full order.
constexpr uint32_t MOST_INPUT_SLICES = 32768;

// The slices a piece that a set of `files` pieces takes when `wanted` are
// asked for: fewer where the set's slices would pass what the format numbers.
uint32_t slices_per_piece(uint32_t wanted, std::size_t files);

// The slice size when the longest piece, `longest` bytes, is cut into
// `per_piece` slices: a multiple of 4, never 0.
uint64_t set_slice_size(uint64_t longest, uint32_t per_piece);

// The slices a file of `length` bytes is cut into.
uint64_t slices_of(uint64_t length, uint64_t slice_size);

// The number of the first input slice of each of the set's files, in the
// set's order: a file's slices follow one another.
std::vector<uint32_t> first_slices(const RecoverySet &set);

// The input slices of the set's files together.
uint32_t input_slice_count(const RecoverySet &set);

// Every slice's checksums of a file of `length` bytes, from its sums: the
// last one padded with zero bytes to the slice size (its MD5 used up). A
// hash that failed leaves an empty one.
std::vector<SliceChecksum> padded_slice_checksums(RecoverySums &sums, uint64_t length, uint64_t slice_size);

// "BASE.par2", and "BASE.volE+C.par2" for a recovery file whose first
// exponent is `first` and that holds `count` slices, E padded with zeros to
// the width of the number of the set's recovery slices, `total`.
std::string index_file_name(const std::string &base);
std::string recovery_file_name(const std::string &base, uint32_t first, uint32_t count, uint32_t total);
