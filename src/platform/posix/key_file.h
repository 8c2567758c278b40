// The key-exchange pair's file: a PKCS #8 PEM private key without a pass
// phrase, as the container stores it and as it takes it back.
#pragma once

#include <openssl/bio.h>
#include <openssl/evp.h>

#include <span>

// The largest key file taken: far more than any pair of the largest size.
inline constexpr std::size_t kLargestKeyFile = std::size_t{64} * 1024;

// The pair in a key file's contents: an RSA private key of 1024 to 16384
// bits in PEM, without a pass phrase; null for anything else, among it a
// file larger than kLargestKeyFile. The library never prompts for a pass
// phrase.
EVP_PKEY* ExchangePairFromKeyFile(std::span<const unsigned char> contents);

// The pair as a key file, in memory that is cleared when it is freed; null
// when it cannot be encoded.
BIO* KeyFileOfExchangePair(EVP_PKEY* pair);
