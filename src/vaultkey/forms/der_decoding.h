// A private key from outside (PKCS #8 or PKCS #1, strict DER) into a private-key blob.
#pragma once

#include <span>

#include "forms/secret_bytes.h"

enum class KeyReading {
  kPair,        // an RSA pair, now a private-key blob
  kNotRsa,      // a PKCS #8 key of another algorithm
  kDamaged,     // not DER, or not the structure it should be
  kNotCarried,  // more than two primes, bits not a multiple of 16, e over 32 bits, unequal primes
};

// Version 1 taken too; bits gets the modulus size.
KeyReading PrivateKeyInfoToBlob(std::span<const BYTE> der, SecretBytes& blob, DWORD& bits);

KeyReading RsaPrivateKeyToBlob(std::span<const BYTE> der, SecretBytes& blob, DWORD& bits);
