// The platform's RSA key blobs for an exchange pair: the public-key blob
// (the public exponent and modulus) and the private-key blob (the whole
// pair with its CRT values), after their 8-byte header and the RSAPUBKEY
// record, every number least significant byte first.
#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <span>

#include "crypto/openssl_pointers.h"
#include "posix_api.h"

// The blob's length for the pair, PUBLICKEYBLOB or PRIVATEKEYBLOB; 0 when
// the pair cannot be laid out so (its public exponent needs more than 32
// bits).
std::size_t PairBlobLength(EVP_PKEY* pair, DWORD blob_type);

// Writes the pair's blob into out, which holds PairBlobLength bytes.
// ERROR_SUCCESS, or NTE_FAIL when the pair's numbers cannot be had.
DWORD WritePairBlob(EVP_PKEY* pair, DWORD blob_type, std::span<BYTE> out);

// Whether a private-key blob holds a key-exchange RSA pair of 1024 to
// 16384 bits whose numbers make a pair by the one rule of both builds
// (key_numbers/pair_numbers.h).
bool PairNumbersAgree(std::span<const BYTE> blob);

// The exchange pair in a private-key blob: a key-exchange RSA pair of
// 1024 to 16384 bits whose numbers make a pair by that rule. ERROR_SUCCESS,
// or NTE_BAD_TYPE, NTE_BAD_VER, NTE_BAD_ALGID, NTE_BAD_LEN or NTE_BAD_DATA
// (numbers that do not make a pair).
DWORD PairFromPrivateKeyBlob(std::span<const BYTE> blob, PkeyPointer& pair);
