// EncryptedPrivateKeyInfo as OpenSSL writes it, PBES2 alone; any other scheme is told by name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"

enum class KeyDerivationDigest { kSha1, kSha256 };

// The spans point into the DER read, or into what the writer is given.
struct Pbes2Form {
  std::span<const BYTE> salt;
  std::uint32_t iterations = 0;
  KeyDerivationDigest digest = KeyDerivationDigest::kSha256;
  std::size_t key_length = 0;  // 16 for AES-128-CBC, 32 for AES-256-CBC
  std::span<const BYTE> iv;    // 16 bytes
  std::span<const BYTE> encrypted;
};

enum class EncryptedKeyReading {
  kPbes2,        // form holds it
  kDamaged,      // not DER, or not the structure it should be
  kOtherScheme,  // a scheme that is not taken; scheme names it
};

struct EncryptedKeyResult {
  EncryptedKeyReading reading = EncryptedKeyReading::kDamaged;
  std::string scheme;  // "PBES1 (pbeWithMD5AndDES-CBC)", "scrypt", "PBES2 with DES-EDE3-CBC", ...
};

EncryptedKeyResult ReadEncryptedPrivateKeyInfo(std::span<const BYTE> der, Pbes2Form& form);

// The PRF's NULL parameters written as OpenSSL writes them.
std::vector<BYTE> EncryptedPrivateKeyInfo(const Pbes2Form& form);
