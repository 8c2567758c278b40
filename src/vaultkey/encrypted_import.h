// vaultkey import's encrypted PKCS #8: the scheme judged, the passphrase asked once, deciphered.
#pragma once

#include <span>
#include <string>

#include "forms/secret_bytes.h"

// kExitSuccess with the PrivateKeyInfo's DER in plain, else the status once the reason is said.
int DecipherKeyFile(const std::u16string& file, std::span<const BYTE> encrypted,
                    SecretBytes& plain);

void SayWrongPassphrase(const std::u16string& file);
