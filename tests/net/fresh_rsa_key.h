// Gives g_crypt a freshly generated 1024-bit key pair for a test suite: the client encrypts its login block with
// the public half and the loopback server, holding the private half, reads it back.
#pragma once

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <string>

#include <gtest/gtest.h>

#include "core/crypt.h"

namespace fresh_rsa_key {

inline std::string decimal(EVP_PKEY* key, const char* name)
{
    BIGNUM* number = nullptr;
    EVP_PKEY_get_bn_param(key, name, &number);
    char* text = BN_bn2dec(number);
    std::string result(text);
    OPENSSL_free(text);
    BN_free(number);
    return result;
}

// Call from SetUpTestSuite; uninstall() from TearDownTestSuite.
inline void install()
{
    EVP_PKEY* key = EVP_RSA_gen(1024);
    ASSERT_NE(key, nullptr);
    g_crypt.rsaSetPublicKey(decimal(key, OSSL_PKEY_PARAM_RSA_N), decimal(key, OSSL_PKEY_PARAM_RSA_E));
    g_crypt.rsaSetPrivateKey(decimal(key, OSSL_PKEY_PARAM_RSA_FACTOR1), decimal(key, OSSL_PKEY_PARAM_RSA_FACTOR2),
                             decimal(key, OSSL_PKEY_PARAM_RSA_D));
    EVP_PKEY_free(key);
}

inline void uninstall() { g_crypt.rsaSetPublicKey("0", "0"); }

} // namespace fresh_rsa_key
