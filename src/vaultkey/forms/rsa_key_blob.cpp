#include "forms/rsa_key_blob.h"

#include <cstring>

namespace {

constexpr std::size_t kHeaderLength = sizeof(BLOBHEADER) + sizeof(RSAPUBKEY);
constexpr DWORD kPublicMagic = 0x31415352;   // "RSA1"
constexpr DWORD kPrivateMagic = 0x32415352;  // "RSA2"
constexpr std::size_t kHalfFields = 5;

std::span<const BYTE> TakeField(std::span<const BYTE>& rest, std::size_t length) {
  const std::span<const BYTE> field = rest.first(length);
  rest = rest.subspan(length);
  return field;
}

}  // namespace

PairNumbers PairNumbersOf(const RsaBlobFields& fields) {
  PairNumbers numbers;
  numbers.public_exponent = fields.public_exponent;
  numbers.modulus = fields.modulus;
  numbers.prime1 = fields.prime1;
  numbers.prime2 = fields.prime2;
  numbers.exponent1 = fields.exponent1;
  numbers.exponent2 = fields.exponent2;
  numbers.coefficient = fields.coefficient;
  numbers.private_exponent = fields.private_exponent;
  return numbers;
}

std::size_t ModulusFieldLength(DWORD bits) { return (std::size_t{bits} + 7) / 8; }

std::size_t HalfFieldLength(DWORD bits) { return (std::size_t{bits} + 15) / 16; }

std::size_t PrivateKeyBlobLength(DWORD bits) {
  return kHeaderLength + 2 * ModulusFieldLength(bits) + kHalfFields * HalfFieldLength(bits);
}

std::size_t PrivateKeyBlobNumbers() { return kHeaderLength; }

bool ReadRsaBlob(std::span<const BYTE> blob, DWORD blob_type, RsaBlobFields& fields) {
  if (blob.size() < kHeaderLength) {
    return false;
  }
  BLOBHEADER header{};
  RSAPUBKEY key{};
  std::memcpy(&header, blob.data(), sizeof header);
  std::memcpy(&key, blob.data() + sizeof header, sizeof key);
  const bool whole = blob_type == PRIVATEKEYBLOB;
  const std::size_t modulus = ModulusFieldLength(key.bitlen);
  const std::size_t expected = whole ? PrivateKeyBlobLength(key.bitlen) : kHeaderLength + modulus;
  if (header.bType != blob_type || key.magic != (whole ? kPrivateMagic : kPublicMagic) ||
      key.bitlen == 0 || blob.size() != expected) {
    return false;
  }
  fields = RsaBlobFields{};
  fields.bits = key.bitlen;
  fields.public_exponent = key.pubexp;
  std::span<const BYTE> rest = blob.subspan(kHeaderLength);
  fields.modulus = TakeField(rest, modulus);
  if (whole) {
    const std::size_t half = HalfFieldLength(key.bitlen);
    fields.prime1 = TakeField(rest, half);
    fields.prime2 = TakeField(rest, half);
    fields.exponent1 = TakeField(rest, half);
    fields.exponent2 = TakeField(rest, half);
    fields.coefficient = TakeField(rest, half);
    fields.private_exponent = TakeField(rest, modulus);
  }
  return true;
}

void WritePrivateKeyBlobHeader(std::span<BYTE> blob, DWORD bits, DWORD public_exponent) {
  const BLOBHEADER header = {static_cast<BYTE>(PRIVATEKEYBLOB), CUR_BLOB_VERSION, 0, CALG_RSA_KEYX};
  const RSAPUBKEY key = {kPrivateMagic, bits, public_exponent};
  std::memcpy(blob.data(), &header, sizeof header);
  std::memcpy(blob.data() + sizeof header, &key, sizeof key);
}
