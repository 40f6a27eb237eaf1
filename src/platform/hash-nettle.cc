// SHA-256 and MD5 through Nettle, whose builds for x86-64 pick the
// processor's SHA instructions at run time where there are any.
#include "platform/hash.h"

#include <nettle/md5.h>
#include <nettle/sha2.h>

#include <new>

struct Sha256 {
    sha256_ctx context;
};

struct Md5 {
    md5_ctx context;
};

// Both algorithms have the same three calls, none of which can fail.
template <typename Hash, typename Context> static Hash *start_hash(void (*init)(Context *))
{
    Hash *hash = new (std::nothrow) Hash;
    if (hash != nullptr)
        init(&hash->context);
    return hash;
}

// Nettle's digest cannot fail, so the result is always whole.
template <std::size_t SIZE, typename Hash, typename Context>
static std::string finish_hash(Hash *hash, void (*digest_of)(Context *, std::size_t, uint8_t *))
{
    unsigned char digest[SIZE];
    digest_of(&hash->context, sizeof digest, digest);
    delete hash;
    return std::string(reinterpret_cast<const char *>(digest), sizeof digest);
}

Sha256 *start_sha256()
{
    return start_hash<Sha256>(sha256_init);
}

void add_to_sha256(Sha256 *hash, const unsigned char *bytes, std::size_t length)
{
    sha256_update(&hash->context, length, bytes);
}

std::string finish_sha256(Sha256 *hash)
{
    return finish_hash<SHA256_DIGEST_SIZE>(hash, sha256_digest);
}

Md5 *start_md5()
{
    return start_hash<Md5>(md5_init);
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
    return finish_hash<MD5_DIGEST_SIZE>(hash, md5_digest);
}
