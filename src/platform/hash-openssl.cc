// SHA-256 through libcrypto's EVP interface, which picks the processor's
// SHA instructions where there are any.
#include "platform/hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

// cppcheck-suppress ctuOneDefinitionRuleViolation ; one per platform, never linked together
struct Sha256 {
    EVP_MD_CTX *context;
    bool failed;
};

Sha256 *start_sha256()
{
    // No configuration file: a hash needs none, and the system's file may
    // name modules of another libcrypto than the one linked in.
    static const bool ready = OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;
    if (!ready)
        return nullptr;
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    if (context == nullptr)
        return nullptr;
    if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(context);
        return nullptr;
    }
    return new Sha256{context, false};
}

void add_to_sha256(Sha256 *hash, const unsigned char *bytes, std::size_t length)
{
    if (length > 0 && EVP_DigestUpdate(hash->context, bytes, length) != 1)
        hash->failed = true;
}

std::string finish_sha256(Sha256 *hash)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    bool done = EVP_DigestFinal_ex(hash->context, digest, &length) == 1 && !hash->failed;
    EVP_MD_CTX_free(hash->context);
    delete hash;
    return done ? std::string(reinterpret_cast<const char *>(digest), length) : std::string();
}
