// SHA-256 from the system's own cryptographic library, for the checksum
// list of a series; MD5 and CRC-32, which the recovery files' format names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A hash being made; its insides belong to the platform file.
struct Sha256;

// A new, empty hash; nullptr when the library cannot make one.
Sha256 *start_sha256();

void add_to_sha256(Sha256 *hash, const unsigned char *bytes, std::size_t length);

// The 32 bytes of the digest of what was added, or "" when the library
// failed on the way; the hash is freed either way.
std::string finish_sha256(Sha256 *hash);

// An MD5 being made, in the same manner.
struct Md5;

Md5 *start_md5();

void add_to_md5(Md5 *hash, const unsigned char *bytes, std::size_t length);

// A second hash that goes on from where `hash` stands; nullptr when the
// library cannot make one.
Md5 *copy_md5(const Md5 *hash);

// The 16 bytes of the digest, or "" when the library failed; the hash is
// freed either way.
std::string finish_md5(Md5 *hash);

// The CRC-32 (as in zip and Ethernet) of what came before, `crc`, and
// `bytes` after it; 0 is the CRC of nothing.
uint32_t add_to_crc32(uint32_t crc, const unsigned char *bytes, std::size_t length);
