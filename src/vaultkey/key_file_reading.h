// Reading a PEM key file from outside into the private-key blob of an RSA
// pair, or saying why it holds none.
#pragma once

#include <span>
#include <string>

#include "secret_bytes.h"

enum class KeyFileReading {
  kPair,
  kNoPem,       // no PEM block at all
  kEncrypted,   // an encrypted private key
  kPublicOnly,  // a public key or a certificate
  kOtherBlock,  // a block of another kind (the label tells)
  kNotRsa,      // a PKCS #8 key of another algorithm
  kDamaged,     // a block that does not decode
  kNotCarried,  // an RSA pair the platform's blob cannot carry
  kBadSize,     // an RSA pair of fewer than 1024 or more than 16384 bits
};

struct KeyFileResult {
  KeyFileReading reading = KeyFileReading::kNoPem;
  std::string label;  // the first block's label
  DWORD bits = 0;     // the pair's size, once known
};

// Reads the first PEM block of the contents: a PKCS #8 "PRIVATE KEY" or a
// PKCS #1 "RSA PRIVATE KEY" of an RSA pair of 1024 to 16384 bits becomes a
// private-key blob.
KeyFileResult ReadKeyFile(std::span<const BYTE> contents, SecretBytes& blob);
