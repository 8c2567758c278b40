// The platform's RSA public-key and private-key blobs of an exchange pair, for libcrypto's pairs.
#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <span>

#include "crypto/openssl_pointers.h"
#include "posix_api.h"

// 0 when the pair cannot be laid out so (an exponent of more than 32 bits).
std::size_t PairBlobLength(EVP_PKEY* pair, DWORD blob_type);

// out holds PairBlobLength bytes; NTE_FAIL when the numbers cannot be had.
DWORD WritePairBlob(EVP_PKEY* pair, DWORD blob_type, std::span<BYTE> out);

// A 1024- to 16384-bit exchange pair whose numbers pass the rule of both builds (key_numbers/).
bool PairNumbersAgree(std::span<const BYTE> blob);

// As PairNumbersAgree judges it; NTE_BAD_TYPE, _VER, _ALGID, _LEN, or NTE_BAD_DATA for the numbers.
DWORD PairFromPrivateKeyBlob(std::span<const BYTE> blob, PkeyPointer& pair);
