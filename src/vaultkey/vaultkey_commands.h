// vaultkey's commands, each returning the exit status.
#pragma once

#include <string>

// The default container and its pair, when missing.
int CreatePair();

int ShowPair();

enum class ExportForm {
  kUnencrypted,
  kEncrypted,  // under a passphrase from the password channel
};

// As a PKCS #8 PEM private key.
int ExportPair(const std::u16string& file, ExportForm form);

// A PEM RSA pair becomes the container's, which must have none.
int ImportPair(const std::u16string& file);
