// A pair's PKCS #8 under a passphrase through CNG: PBKDF2 and AES-CBC, in memory cleared after.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "forms/encrypted_key_info.h"
#include "forms/secret_bytes.h"

inline constexpr std::uint32_t kBackupIterations = 600000;

// UTF-8, as PBKDF2 takes it.
SecretBytes PassphraseBytes(std::u16string_view passphrase);

enum class Deciphering {
  kDone,            // plain holds the PrivateKeyInfo's DER
  kWrongOrDamaged,  // the padding did not come out: a wrong passphrase or a damaged file
  kFailed,          // a call of the platform failed; status tells
};

// 1 to 16 bytes at the end, each holding that count; nothing when the end is not such a padding.
std::optional<std::size_t> UnpaddedLength(std::span<const BYTE> deciphered);

// The padding is judged here, the same on every build: the platforms' own checks differ.
Deciphering DecipherPrivateKey(const Pbes2Form& form, std::span<const BYTE> passphrase,
                               SecretBytes& plain, NTSTATUS& status);

// PBES2: PBKDF2 over HMAC-SHA-256 with a new 16-byte salt, AES-256-CBC with a new IV. False when
// a call of the platform fails.
bool EncipherPrivateKey(std::span<const BYTE> private_key_info, std::span<const BYTE> passphrase,
                        std::uint32_t iterations, std::vector<BYTE>& der, NTSTATUS& status);
