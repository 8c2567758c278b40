// The reading of an encrypted PKCS #8 key file for vaultkey import: the
// scheme judged first, then the passphrase asked for once through the
// password channel, then the key deciphered through the platform.
#pragma once

#include <span>
#include <string>

#include "forms/secret_bytes.h"

// kExitSuccess with the PrivateKeyInfo's DER in plain, or the exit status
// after the reason has been said; nothing is stored either way.
int DecipherKeyFile(const std::u16string& file, std::span<const BYTE> encrypted,
                    SecretBytes& plain);

// Says that the file cannot be deciphered with the passphrase given.
void SayWrongPassphrase(const std::u16string& file);
