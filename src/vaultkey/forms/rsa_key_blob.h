// The platform's RSA key blobs as the provider exports and imports them:
// the public-key blob (public exponent and modulus) and the private-key
// blob (the whole pair with its CRT values), each number least
// significant byte first in a field of fixed length.
#pragma once

#include <cstddef>
#include <span>

#include "key_numbers/pair_numbers.h"
#include "platform/platform.h"

// The numbers of a blob, each a view of its field in the blob.
struct RsaBlobFields {
  DWORD bits = 0;
  DWORD public_exponent = 0;
  std::span<const BYTE> modulus;
  // A private-key blob's alone; empty for a public-key blob.
  std::span<const BYTE> prime1;
  std::span<const BYTE> prime2;
  std::span<const BYTE> exponent1;
  std::span<const BYTE> exponent2;
  std::span<const BYTE> coefficient;
  std::span<const BYTE> private_exponent;
};

// The numbers of a private-key blob's fields, as the pair rule takes them.
PairNumbers PairNumbersOf(const RsaBlobFields& fields);

// The lengths of a modulus-sized and of a half-sized field for a pair.
std::size_t ModulusFieldLength(DWORD bits);
std::size_t HalfFieldLength(DWORD bits);

// The length of a private-key blob for a pair of that size.
std::size_t PrivateKeyBlobLength(DWORD bits);

// Reads a key-exchange pair's blob, PUBLICKEYBLOB or PRIVATEKEYBLOB. False
// when the blob is not laid out as one.
bool ReadRsaBlob(std::span<const BYTE> blob, DWORD blob_type, RsaBlobFields& fields);

// Writes the header of a private-key blob for a key-exchange pair; the
// numbers follow it at PrivateKeyBlobNumbers.
void WritePrivateKeyBlobHeader(std::span<BYTE> blob, DWORD bits, DWORD public_exponent);
std::size_t PrivateKeyBlobNumbers();
