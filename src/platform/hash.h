// SHA-256 from the system's own cryptographic library, for the checksum
// list of a series.
#pragma once

#include <cstddef>
#include <string>

// A hash being made; its insides belong to the platform file.
struct Sha256;

// A new, empty hash; nullptr when the library cannot make one.
Sha256 *start_sha256();

void add_to_sha256(Sha256 *hash, const unsigned char *bytes, std::size_t length);

// The 32 bytes of the digest of what was added, or "" when the library
// failed on the way; the hash is freed either way.
std::string finish_sha256(Sha256 *hash);
