// The commands of vaultkey, each returning the exit status.
#pragma once

#include <string>

// Makes the default key container and its key-exchange pair when missing.
int CreatePair();

// Prints the pair's size and fingerprint.
int ShowPair();

enum class ExportForm {
  kUnencrypted,
  kEncrypted,  // under a passphrase from the password channel
};

// Writes the pair to the file as a PKCS #8 PEM private key.
int ExportPair(const std::u16string& file, ExportForm form);

// Makes the PEM RSA pair in the file the container's key-exchange pair.
int ImportPair(const std::u16string& file);
