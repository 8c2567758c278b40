// A pair's PKCS #8 under a passphrase, through the platform's CNG calls:
// PBKDF2 makes the key from the passphrase's UTF-8 bytes and the salt, and
// AES-CBC with the block padding enciphers the PrivateKeyInfo. The
// passphrase's bytes, the derived key and the plain key are held in memory
// that is cleared before it is released.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "forms/encrypted_key_info.h"
#include "forms/secret_bytes.h"

// The count of PBKDF2's iterations that backups are written with.
inline constexpr std::uint32_t kBackupIterations = 600000;

// The passphrase's UTF-8 bytes, which PBKDF2 takes.
SecretBytes PassphraseBytes(std::u16string_view passphrase);

enum class Deciphering {
  kDone,            // plain holds the PrivateKeyInfo's DER
  kWrongOrDamaged,  // the padding did not come out: a wrong passphrase or a damaged file
  kFailed,          // a call of the platform failed; status tells
};

// The length of deciphered blocks without their block padding: 1 to 16
// bytes at the end, each of them holding that count. Nothing when the end
// is not such a padding.
std::optional<std::size_t> UnpaddedLength(std::span<const BYTE> deciphered);

// Deciphers the form's blocks as they are and judges their padding here,
// the same on every build (the platforms' own checks of it differ).
Deciphering DecipherPrivateKey(const Pbes2Form& form, std::span<const BYTE> passphrase,
                               SecretBytes& plain, NTSTATUS& status);

// The EncryptedPrivateKeyInfo of a PrivateKeyInfo under the passphrase:
// PBES2, PBKDF2 over HMAC-SHA-256 with a new 16-byte salt and the count,
// AES-256-CBC with a new IV. False when a call of the platform fails.
bool EncipherPrivateKey(std::span<const BYTE> private_key_info, std::span<const BYTE> passphrase,
                        std::uint32_t iterations, std::vector<BYTE>& der, NTSTATUS& status);
