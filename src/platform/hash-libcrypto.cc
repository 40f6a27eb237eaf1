// SHA-256 and MD5 through OpenSSL's libcrypto, whose builds for x86-64 pick
// the processor's SHA instructions at run time where there are any. The
// plain SHA256 and MD5 calls, not EVP: those need no providers loaded, and a static build
// takes only the hash.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "platform/hash.h"

#include <openssl/md5.h>
#include <openssl/sha.h>

#include <new>

// cppcheck-suppress ctuOneDefinitionRuleViolation ; one per platform, never linked together
struct Sha256 {
    SHA256_CTX context;
    // cppcheck-suppress unusedStructMember ; read in the templates below
    bool failed;
};

// cppcheck-suppress ctuOneDefinitionRuleViolation ; one per platform, never linked together
struct Md5 {
    MD5_CTX context;
    // cppcheck-suppress unusedStructMember ; read in the templates below
    bool failed;
};

// Both algorithms have the same three calls, each returning 1 when it worked.
template <typename Hash, typename Context> static Hash *start_hash(int (*init)(Context *))
{
    Hash *hash = new (std::nothrow) Hash;
    if (hash != nullptr && init(&hash->context) != 1) {
        delete hash;
        return nullptr;
    }
    if (hash != nullptr)
        hash->failed = false;
    return hash;
}

template <typename Hash, typename Context>
static void add_to_hash(Hash *hash, int (*update)(Context *, const void *, std::size_t), const unsigned char *bytes,
                        std::size_t length)
{
    if (!hash->failed && update(&hash->context, bytes, length) != 1)
        hash->failed = true;
}

template <std::size_t SIZE, typename Hash, typename Context>
static std::string finish_hash(Hash *hash, int (*digest_of)(unsigned char *, Context *))
{
    unsigned char digest[SIZE];
    bool whole = digest_of(digest, &hash->context) == 1 && !hash->failed;
    delete hash;
    return whole ? std::string(reinterpret_cast<const char *>(digest), sizeof digest) : std::string();
}

Sha256 *start_sha256()
{
    return start_hash<Sha256>(SHA256_Init);
}

Md5 *start_md5()
{
    return start_hash<Md5>(MD5_Init);
}

void add_to_sha256(Sha256 *hash, const unsigned char *bytes, std::size_t length)
{
    add_to_hash(hash, SHA256_Update, bytes, length);
}

void add_to_md5(Md5 *hash, const unsigned char *bytes, std::size_t length)
{
    add_to_hash(hash, MD5_Update, bytes, length);
}

std::string finish_sha256(Sha256 *hash)
{
    return finish_hash<SHA256_DIGEST_LENGTH>(hash, SHA256_Final);
}

std::string finish_md5(Md5 *hash)
{
    return finish_hash<MD5_DIGEST_LENGTH>(hash, MD5_Final);
}

Md5 *copy_md5(const Md5 *hash)
{
    return new (std::nothrow) Md5(*hash);
}
