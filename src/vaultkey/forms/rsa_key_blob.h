// The platform's RSA public-key and private-key blobs: fixed fields, least significant first.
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

PairNumbers PairNumbersOf(const RsaBlobFields& fields);

std::size_t ModulusFieldLength(DWORD bits);
std::size_t HalfFieldLength(DWORD bits);

std::size_t PrivateKeyBlobLength(DWORD bits);

// False when the blob is not laid out as one of blob_type.
bool ReadRsaBlob(std::span<const BYTE> blob, DWORD blob_type, RsaBlobFields& fields);

// The numbers follow at PrivateKeyBlobNumbers.
void WritePrivateKeyBlobHeader(std::span<BYTE> blob, DWORD bits, DWORD public_exponent);
std::size_t PrivateKeyBlobNumbers();
