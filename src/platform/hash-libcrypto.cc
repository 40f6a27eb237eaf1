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
    bool failed;
};

Sha256 *start_sha256()
{
    Sha256 *hash = new (std::nothrow) Sha256;
    if (hash != nullptr && SHA256_Init(&hash->context) != 1) {
        delete hash;
        return nullptr;
    }
    if (hash != nullptr)
        hash->failed = false;
    return hash;
}

void add_to_sha256(Sha256 *hash, const unsigned char *bytes, std::size_t length)
{
    if (!hash->failed && SHA256_Update(&hash->context, bytes, length) != 1)
        hash->failed = true;
}

std::string finish_sha256(Sha256 *hash)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    bool whole = SHA256_Final(digest, &hash->context) == 1 && !hash->failed;
    delete hash;
    return whole ? std::string(reinterpret_cast<const char *>(digest), sizeof digest) : std::string();
}

// cppcheck-suppress ctuOneDefinitionRuleViolation ; one per platform, never linked together
struct Md5 {
    MD5_CTX context;
    bool failed;
};

Md5 *start_md5()
{
    Md5 *hash = new (std::nothrow) Md5;
    if (hash != nullptr && MD5_Init(&hash->context) != 1) {
        delete hash;
        return nullptr;
    }
    if (hash != nullptr)
        hash->failed = false;
    return hash;
}

void add_to_md5(Md5 *hash, const unsigned char *bytes, std::size_t length)
{
    if (!hash->failed && MD5_Update(&hash->context, bytes, length) != 1)
        hash->failed = true;
}

Md5 *copy_md5(const Md5 *hash)
{
    return new (std::nothrow) Md5(*hash);
}

std::string finish_md5(Md5 *hash)
{
    unsigned char digest[MD5_DIGEST_LENGTH];
    bool whole = MD5_Final(digest, &hash->context) == 1 && !hash->failed;
    delete hash;
    return whole ? std::string(reinterpret_cast<const char *>(digest), sizeof digest) : std::string();
}
