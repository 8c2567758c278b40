// The exchange pair's key file: a PKCS #8 PEM private key without a pass phrase.
#pragma once

#include <openssl/bio.h>
#include <openssl/evp.h>

#include <span>

#include "crypto/openssl_pointers.h"
#include "posix_api.h"

// The largest key file taken: far more than any pair of the largest size.
inline constexpr std::size_t kLargestKeyFile = std::size_t{64} * 1024;

// A 1024- to 16384-bit RSA pair that passes the pair rule, else NTE_KEYSET_ENTRY_BAD.
DWORD ExchangePairFromKeyFile(std::span<const unsigned char> contents, PkeyPointer& pair);

// In memory cleared when it is freed; NTE_FAIL when it cannot be encoded.
DWORD KeyFileOfExchangePair(EVP_PKEY* pair, BioPointer& key_file);
