// SHA-256 through the system's CNG, which uses the processor's SHA
// instructions where there are any.
#include "platform/hash.h"

#include <windows.h>

#include <bcrypt.h>
#include <new>

constexpr ULONG SHA256_BYTES = 32;

struct Sha256 {
    BCRYPT_HASH_HANDLE handle;
    bool failed;
};

// The algorithm is opened once and kept for the run.
static BCRYPT_ALG_HANDLE sha256_algorithm()
{
    static BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (algorithm == nullptr &&
        BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
        algorithm = nullptr;
    return algorithm;
}

Sha256 *start_sha256()
{
    BCRYPT_ALG_HANDLE algorithm = sha256_algorithm();
    BCRYPT_HASH_HANDLE handle = nullptr;
    if (algorithm == nullptr ||
        BCryptCreateHash(algorithm, &handle, nullptr, 0, nullptr, 0, 0) != 0)
        return nullptr;
    Sha256 *hash = new (std::nothrow) Sha256;
    if (hash == nullptr) {
        BCryptDestroyHash(handle);
        return nullptr;
    }
    hash->handle = handle;
    hash->failed = false;
    return hash;
}

void add_to_sha256(Sha256 *hash, const unsigned char *bytes, std::size_t length)
{
    // CNG takes a ULONG of bytes a call; a GiB at a time stays well inside it.
    while (length > 0) {
        ULONG step = length > 0x40000000 ? 0x40000000 : static_cast<ULONG>(length);
        if (BCryptHashData(hash->handle, const_cast<PUCHAR>(bytes), step, 0) != 0)
            hash->failed = true;
        bytes += step;
        length -= step;
    }
}

std::string finish_sha256(Sha256 *hash)
{
    unsigned char digest[SHA256_BYTES];
    bool done = BCryptFinishHash(hash->handle, digest, SHA256_BYTES, 0) == 0 && !hash->failed;
    BCryptDestroyHash(hash->handle);
    delete hash;
    return done ? std::string(reinterpret_cast<const char *>(digest), SHA256_BYTES) : std::string();
}
