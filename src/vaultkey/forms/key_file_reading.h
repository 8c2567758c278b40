// A PEM key file from outside into an RSA pair's private-key blob, or why it holds none.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "forms/secret_bytes.h"
#include "key_numbers/pair_numbers.h"

enum class KeyFileReading {
  kPair,
  kNoPem,           // no PEM block at all
  kEncrypted,       // a private key encrypted in the old PEM form (Proc-Type: 4,ENCRYPTED)
  kEncryptedPkcs8,  // an encrypted PKCS #8 key: its DER is in encrypted
  kPublicOnly,      // a public key or a certificate
  kOtherBlock,      // a block of another kind (the label tells)
  kNotRsa,          // a PKCS #8 key of another algorithm
  kDamaged,         // a block that does not decode
  kNotCarried,      // an RSA pair the platform's blob cannot carry
  kBadSize,         // an RSA pair of fewer than 1024 or more than 16384 bits
  kBadNumbers,      // an RSA pair whose numbers do not make a pair (the fault tells)
  kTwoPrivateKeys,  // more than one private key
};

struct KeyFileResult {
  KeyFileReading reading = KeyFileReading::kNoPem;
  std::string label;  // the label of the block read: the private key's, else the first one's
  DWORD bits = 0;     // the pair's size, once known
  DWORD public_exponent = 0;
  PairFault fault = PairFault::kNone;
  std::vector<BYTE> encrypted;  // an EncryptedPrivateKeyInfo's DER
};

// The one private key among the blocks becomes a blob when its pair passes; text with a UTF-8 or
// UTF-16 byte-order mark reads the same. An encrypted PKCS #8 key is left to the caller.
KeyFileResult ReadKeyFile(std::span<const BYTE> contents, SecretBytes& blob);

// A deciphered key, judged as ReadKeyFile judges one.
KeyFileResult ReadPrivateKeyInfo(std::span<const BYTE> der, SecretBytes& blob);
