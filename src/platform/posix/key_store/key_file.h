// The key-exchange pair's file: a PKCS #8 PEM private key without a pass
// phrase, as the container stores it and as it takes it back.
#pragma once

#include <openssl/bio.h>
#include <openssl/evp.h>

#include <span>

#include "crypto/openssl_pointers.h"
#include "posix_api.h"

// The largest key file taken: far more than any pair of the largest size.
inline constexpr std::size_t kLargestKeyFile = std::size_t{64} * 1024;

// The pair in a key file's contents: an RSA private key of 1024 to 16384
// bits in PEM, without a pass phrase, whose numbers make a pair by the rule
// of every import (pair_blob.h). ERROR_SUCCESS, or
// NTE_KEYSET_ENTRY_BAD for anything else, among it a file larger than
// kLargestKeyFile. The library never prompts for a pass phrase.
DWORD ExchangePairFromKeyFile(std::span<const unsigned char> contents, PkeyPointer& pair);

// The pair as a key file, in memory that is cleared when it is freed.
// ERROR_SUCCESS, or NTE_FAIL when it cannot be encoded.
DWORD KeyFileOfExchangePair(EVP_PKEY* pair, BioPointer& key_file);
