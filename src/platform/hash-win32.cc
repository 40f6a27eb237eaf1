// SHA-256 and MD5 through the system's CNG, which uses the processor's SHA
// instructions where there are any; CRC-32 through the system's own routine.
#include "platform/hash.h"

#include <windows.h>

#include <bcrypt.h>
#include <new>

constexpr ULONG SHA256_BYTES = 32;
constexpr ULONG MD5_BYTES = 16;

// ntdll's CRC-32, the one zip uses; no header of the SDK declares it.
extern "C" DWORD WINAPI RtlComputeCrc32(DWORD initial, const BYTE *bytes, INT length);

// A CNG hash of either kind: the two types below share its routines.
struct CngHash {
    BCRYPT_HASH_HANDLE handle;
    bool failed;
};

struct Sha256 {
    CngHash cng;
};

struct Md5 {
    CngHash cng;
};

static BCRYPT_ALG_HANDLE open_algorithm(BCRYPT_ALG_HANDLE &algorithm, LPCWSTR name)
{
    if (algorithm == nullptr && BCryptOpenAlgorithmProvider(&algorithm, name, nullptr, 0) != 0)
        algorithm = nullptr;
    return algorithm;
}

static bool start_cng(CngHash &hash, BCRYPT_ALG_HANDLE algorithm)
{
    hash.handle = nullptr;
    hash.failed = false;
    return algorithm != nullptr &&
           BCryptCreateHash(algorithm, &hash.handle, nullptr, 0, nullptr, 0, 0) == 0;
}

static void add_to_cng(CngHash &hash, const unsigned char *bytes, std::size_t length)
{
    // CNG takes a ULONG of bytes a call; a GiB at a time stays well inside it.
    while (length > 0) {
        ULONG step = length > 0x40000000 ? 0x40000000 : static_cast<ULONG>(length);
        if (BCryptHashData(hash.handle, const_cast<PUCHAR>(bytes), step, 0) != 0)
            hash.failed = true;
        bytes += step;
        length -= step;
    }
}

static std::string finish_cng(CngHash &hash, ULONG size)
{
    unsigned char digest[SHA256_BYTES];
    bool done = BCryptFinishHash(hash.handle, digest, size, 0) == 0 && !hash.failed;
    BCryptDestroyHash(hash.handle);
    return done ? std::string(reinterpret_cast<const char *>(digest), size) : std::string();
}

// A new hash of type T (Sha256 or Md5) on the algorithm `name`, opened once
// for each type and kept for the run; nullptr when it cannot be made.
template <typename T> static T *start_hash(LPCWSTR name)
{
    static BCRYPT_ALG_HANDLE algorithm = nullptr;
    T *hash = new (std::nothrow) T;
    if (hash != nullptr && !start_cng(hash->cng, open_algorithm(algorithm, name))) {
        delete hash;
        hash = nullptr;
    }
    return hash;
}

template <typename T> static std::string finish_hash(T *hash, ULONG size)
{
    std::string digest = finish_cng(hash->cng, size);
    delete hash;
    return digest;
}

Sha256 *start_sha256()
{
    return start_hash<Sha256>(BCRYPT_SHA256_ALGORITHM);
}

Md5 *start_md5()
{
    return start_hash<Md5>(BCRYPT_MD5_ALGORITHM);
}

void add_to_sha256(Sha256 *hash, const unsigned char *bytes, std::size_t length)
{
    add_to_cng(hash->cng, bytes, length);
}

void add_to_md5(Md5 *hash, const unsigned char *bytes, std::size_t length)
{
    add_to_cng(hash->cng, bytes, length);
}

std::string finish_sha256(Sha256 *hash)
{
    return finish_hash(hash, SHA256_BYTES);
}

std::string finish_md5(Md5 *hash)
{
    return finish_hash(hash, MD5_BYTES);
}

Md5 *copy_md5(const Md5 *hash)
{
    Md5 *copy = new (std::nothrow) Md5;
    if (copy == nullptr)
        return nullptr;
    copy->cng.failed = hash->cng.failed;
    if (BCryptDuplicateHash(hash->cng.handle, &copy->cng.handle, nullptr, 0, 0) != 0) {
        delete copy;
        return nullptr;
    }
    return copy;
}

uint32_t add_to_crc32(uint32_t crc, const unsigned char *bytes, std::size_t length)
{
    while (length > 0) {
        std::size_t step = length > 0x40000000 ? 0x40000000 : length;
        crc = RtlComputeCrc32(crc, bytes, static_cast<INT>(step));
        bytes += step;
        length -= step;
    }
    return crc;
}
