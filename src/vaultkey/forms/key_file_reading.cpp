#include "forms/key_file_reading.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "forms/der_decoding.h"
#include "forms/pem_armor.h"
#include "forms/pem_base64.h"
#include "forms/rsa_key_blob.h"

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

// Nothing when the block's text is not base64 as PEM holds it, or does not decode.
bool DecodeBase64(std::string_view base64, SecretBytes& der) {
  DWORD length = 0;
  const auto characters = static_cast<DWORD>(base64.size());
  if (!IsPemBase64(base64) ||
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

// A private key of any kind, RSA or not, plain or encrypted.
bool IsPrivateKeyLabel(std::string_view label) { return label.ends_with("PRIVATE KEY"); }

constexpr std::array<BYTE, 3> kUtf8Mark = {0xEF, 0xBB, 0xBF};

bool StartsWith(std::span<const BYTE> contents, std::span<const BYTE> mark) {
  return contents.size() >= mark.size() && std::equal(mark.begin(), mark.end(), contents.begin());
}

// PEM is ASCII: UTF-16 (after its mark) becomes a byte per unit, anything else a question mark.
std::string_view PemText(std::span<const BYTE> contents, SecretBytes& narrowed) {
  constexpr std::array<BYTE, 2> kLittleEndianMark = {0xFF, 0xFE};
  constexpr std::array<BYTE, 2> kBigEndianMark = {0xFE, 0xFF};
  if (StartsWith(contents, kUtf8Mark)) {
    contents = contents.subspan(kUtf8Mark.size());
  } else if (StartsWith(contents, kLittleEndianMark) || StartsWith(contents, kBigEndianMark)) {
    const bool little_endian = contents[0] == 0xFF;
    const std::span<const BYTE> units = contents.subspan(2);
    SecretBytes text(units.size() / 2);
    for (std::size_t n = 0; n < text.size(); ++n) {
      const unsigned low = units[2 * n + (little_endian ? 0U : 1U)];
      const unsigned high = units[2 * n + (little_endian ? 1U : 0U)];
      text.data()[n] = high == 0 && low < 0x80 ? static_cast<BYTE>(low) : BYTE{'?'};
    }
    narrowed = std::move(text);
    contents = narrowed.span();
  }
  return {reinterpret_cast<const char*>(contents.data()), contents.size()};
}

// The pair of a PKCS #8 or PKCS #1 key's DER, its size and numbers judged.
void ReadPairDer(std::span<const BYTE> der, bool pkcs8, KeyFileResult& result, SecretBytes& blob) {
  SecretBytes read;
  const KeyReading reading = pkcs8 ? PrivateKeyInfoToBlob(der, read, result.bits)
                                   : RsaPrivateKeyToBlob(der, read, result.bits);
  result.reading = FromKeyReading(reading);
  if (result.reading == KeyFileReading::kPair &&
      (result.bits < kSmallestBits || result.bits > kLargestBits)) {
    result.reading = KeyFileReading::kBadSize;
  }
  // The numbers by the rule that both builds' providers go by.
  RsaBlobFields fields;
  if (result.reading == KeyFileReading::kPair && ReadRsaBlob(read.span(), PRIVATEKEYBLOB, fields)) {
    result.public_exponent = fields.public_exponent;
    result.fault = CheckPairNumbers(PairNumbersOf(fields));
    if (result.fault != PairFault::kNone) {
      result.reading = KeyFileReading::kBadNumbers;
    }
  }
  if (result.reading == KeyFileReading::kPair) {
    blob = std::move(read);
  }
}

}  // namespace

KeyFileResult ReadKeyFile(std::span<const BYTE> contents, SecretBytes& blob) {
  KeyFileResult result;
  SecretBytes narrowed;
  const std::string_view text = PemText(contents, narrowed);
  // Every block of the file: the one private key among them is taken.
  PemBlock block;
  PemBlock first;
  std::size_t blocks = 0;
  std::size_t private_keys = 0;
  std::size_t offset = 0;
  for (PemBlock next; offset < text.size();) {
    const PemSearch search = NextPemBlock(text, offset, next);
    if (search == PemSearch::kNoBlock) {
      break;
    }
    if (search == PemSearch::kUnended) {
      result.label = std::string(next.label);
      result.reading = KeyFileReading::kDamaged;
      return result;
    }
    if (blocks++ == 0) {
      first = next;
    }
    if (IsPrivateKeyLabel(next.label)) {
      ++private_keys;
      block = next;
    }
  }
  if (blocks == 0) {
    return result;
  }
  if (private_keys > 1) {
    result.reading = KeyFileReading::kTwoPrivateKeys;
    return result;
  }
  if (private_keys == 0) {
    block = first;
  }
  result.label = std::string(block.label);
  const bool pkcs8 = block.label == "PRIVATE KEY";
  const bool pkcs1 = block.label == "RSA PRIVATE KEY";
  if (block.encrypted) {
    result.reading = KeyFileReading::kEncrypted;
    return result;
  }
  if (IsPublicLabel(block.label)) {
    result.reading = KeyFileReading::kPublicOnly;
    return result;
  }
  const bool encrypted_pkcs8 = block.label == "ENCRYPTED PRIVATE KEY";
  if (!pkcs8 && !pkcs1 && !encrypted_pkcs8) {
    result.reading = KeyFileReading::kOtherBlock;
    return result;
  }
  SecretBytes der;
  if (block.other_headers || !DecodeBase64(block.base64, der)) {
    result.reading = KeyFileReading::kDamaged;
    return result;
  }
  if (encrypted_pkcs8) {
    result.reading = KeyFileReading::kEncryptedPkcs8;
    result.encrypted.assign(der.data(), der.data() + der.size());
    return result;
  }
  ReadPairDer(der.span(), pkcs8, result, blob);
  return result;
}

KeyFileResult ReadPrivateKeyInfo(std::span<const BYTE> der, SecretBytes& blob) {
  KeyFileResult result;
  result.label = "PRIVATE KEY";
  ReadPairDer(der, true, result, blob);
  return result;
}
