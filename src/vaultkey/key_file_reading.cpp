#include "key_file_reading.h"

#include <array>
#include <string_view>

#include "der_decoding.h"
#include "pem_armor.h"

namespace {

constexpr DWORD kSmallestBits = 1024;
constexpr DWORD kLargestBits = 16384;

constexpr std::array<std::string_view, 7> kPublicLabels = {"PUBLIC KEY",
                                                           "RSA PUBLIC KEY",
                                                           "CERTIFICATE",
                                                           "X509 CERTIFICATE",
                                                           "TRUSTED CERTIFICATE",
                                                           "CERTIFICATE REQUEST",
                                                           "NEW CERTIFICATE REQUEST"};

bool IsPublicLabel(std::string_view label) {
  for (const std::string_view known : kPublicLabels) {
    if (label == known) {
      return true;
    }
  }
  return false;
}

KeyFileReading FromKeyReading(KeyReading reading) {
  switch (reading) {
    case KeyReading::kPair:
      return KeyFileReading::kPair;
    case KeyReading::kNotRsa:
      return KeyFileReading::kNotRsa;
    case KeyReading::kNotCarried:
      return KeyFileReading::kNotCarried;
    case KeyReading::kDamaged:
      break;
  }
  return KeyFileReading::kDamaged;
}

// The DER bytes of the block's base64 text, or nothing when it does not
// decode.
bool DecodeBase64(std::string_view base64, SecretBytes& der) {
  DWORD length = 0;
  const auto characters = static_cast<DWORD>(base64.size());
  if (base64.empty() ||
      CryptStringToBinaryA(base64.data(), characters, CRYPT_STRING_BASE64, nullptr, &length,
                           nullptr, nullptr) == FALSE ||
      length == 0) {
    return false;
  }
  SecretBytes decoded(length);
  if (CryptStringToBinaryA(base64.data(), characters, CRYPT_STRING_BASE64, decoded.data(), &length,
                           nullptr, nullptr) == FALSE) {
    return false;
  }
  decoded.Shorten(length);
  der = std::move(decoded);
  return true;
}

}  // namespace

KeyFileResult ReadKeyFile(std::span<const BYTE> contents, SecretBytes& blob) {
  KeyFileResult result;
  const std::string_view text(reinterpret_cast<const char*>(contents.data()),  // NOLINT
                              contents.size());
  PemBlock block;
  const PemSearch search = FirstPemBlock(text, block);
  if (search == PemSearch::kNoBlock) {
    return result;
  }
  result.label = std::string(block.label);
  if (search == PemSearch::kUnended) {
    result.reading = KeyFileReading::kDamaged;
    return result;
  }
  const bool pkcs8 = block.label == "PRIVATE KEY";
  const bool pkcs1 = block.label == "RSA PRIVATE KEY";
  if (block.label == "ENCRYPTED PRIVATE KEY" || block.encrypted) {
    result.reading = KeyFileReading::kEncrypted;
    return result;
  }
  if (IsPublicLabel(block.label)) {
    result.reading = KeyFileReading::kPublicOnly;
    return result;
  }
  if (!pkcs8 && !pkcs1) {
    result.reading = KeyFileReading::kOtherBlock;
    return result;
  }
  SecretBytes der;
  if (block.other_headers || !DecodeBase64(block.base64, der)) {
    result.reading = KeyFileReading::kDamaged;
    return result;
  }
  SecretBytes read;
  const KeyReading reading = pkcs8 ? PrivateKeyInfoToBlob(der.span(), read, result.bits)
                                   : RsaPrivateKeyToBlob(der.span(), read, result.bits);
  result.reading = FromKeyReading(reading);
  if (result.reading == KeyFileReading::kPair &&
      (result.bits < kSmallestBits || result.bits > kLargestBits)) {
    result.reading = KeyFileReading::kBadSize;
  }
  if (result.reading == KeyFileReading::kPair) {
    blob = std::move(read);
  }
  return result;
}
