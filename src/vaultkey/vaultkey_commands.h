// The commands of vaultkey, each returning the exit status.
#pragma once

#include <string>

// Makes the default key container and its key-exchange pair when missing.
int CreatePair();

// Prints the pair's size and fingerprint.
int ShowPair();

// Writes the pair to the file as an unencrypted PKCS #8 PEM private key.
int ExportPair(const std::u16string& file);

// Writes the pair to the file as an encrypted PKCS #8 PEM private key, under
// a passphrase from the password channel.
int ExportEncryptedPair(const std::u16string& file);

// Makes the PEM RSA pair in the file the container's key-exchange pair.
int ImportPair(const std::u16string& file);
