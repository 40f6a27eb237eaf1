// The MD5 of bytes in memory made on a thread of its own, so that the
// caller writes the same bytes out meanwhile, and several such hashes run
// side by side (a recovery file's packet hash over its slice).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/hash.h"

struct Md5Beside;

// Goes on with `hash` over the `length` bytes at `bytes`, which stay as
// they are until the digest is taken, then over `zeros` zero bytes (a
// slice's padding); the hash is the thread's now. Where no thread can
// start, it is made here at once. nullptr (the hash freed) without memory.
Md5Beside *start_md5_beside(Md5 *hash, const unsigned char *bytes, std::size_t length, uint64_t zeros = 0);

// Waits for the hash: its digest, "" when the library failed; the hash and
// its thread are gone after it.
std::string finish_md5_beside(Md5Beside *beside);

// Waits for the hash and gives it back to go on with (nullptr after
// start_md5_beside returned nullptr); its thread is gone after it.
Md5 *take_md5_beside(Md5Beside *beside);
