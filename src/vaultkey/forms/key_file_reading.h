// Reading a PEM key file from outside into the private-key blob of an RSA
// pair, or saying why it holds none.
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

// Reads the private key among the PEM blocks of the contents (certificates
// and public keys beside it are passed over; without one, the first block
// tells what the file holds): a PKCS #8 "PRIVATE KEY" or a PKCS #1 "RSA
// PRIVATE KEY" of an RSA pair of 1024 to 16384 bits whose numbers make a
// pair becomes a private-key blob. Text saved with a UTF-8 byte-order mark,
// or as UTF-16 with its byte-order mark, reads as the same PEM text.
// An encrypted PKCS #8 key is left for the caller to decipher
// (kEncryptedPkcs8) and then to read with ReadPrivateKeyInfo.
KeyFileResult ReadKeyFile(std::span<const BYTE> contents, SecretBytes& blob);

// The pair of a PKCS #8 PrivateKeyInfo's DER (a deciphered key), judged as
// ReadKeyFile judges one in a file.
KeyFileResult ReadPrivateKeyInfo(std::span<const BYTE> der, SecretBytes& blob);
