// SHA-256 and MD5 through Nettle, whose builds for x86-64 pick the
// processor's SHA instructions at run time where there are any.
#include "platform/hash.h"

#include <nettle/md5.h>
#include <nettle/sha2.h>

#include <new>

struct Sha256 {
    sha256_ctx context;
};

Sha256 *start_sha256()
{
    Sha256 *hash = new (std::nothrow) Sha256;
    if (hash != nullptr)
        sha256_init(&hash->context);
    return hash;
}

void add_to_sha256(Sha256 *hash, const unsigned char *bytes, std::size_t length)
{
    sha256_update(&hash->context, length, bytes);
}

// Nettle's digest cannot fail, so the result is always whole.
std::string finish_sha256(Sha256 *hash)
{
    unsigned char digest[SHA256_DIGEST_SIZE];
    sha256_digest(&hash->context, sizeof digest, digest);
    delete hash;
    return std::string(reinterpret_cast<const char *>(digest), sizeof digest);
}

struct Md5 {
    md5_ctx context;
};

Md5 *start_md5()
{
    Md5 *hash = new (std::nothrow) Md5;
    if (hash != nullptr)
        md5_init(&hash->context);
    return hash;
}

void add_to_md5(Md5 *hash, const unsigned char *bytes, std::size_t length)
{
    md5_update(&hash->context, length, bytes);
}

Md5 *copy_md5(const Md5 *hash)
{
    return new (std::nothrow) Md5(*hash);
}

std::string finish_md5(Md5 *hash)
{
    unsigned char digest[MD5_DIGEST_SIZE];
    md5_digest(&hash->context, sizeof digest, digest);
    delete hash;
    return std::string(reinterpret_cast<const char *>(digest), sizeof digest);
}
