// Reading a private key from outside: a PKCS #8 PrivateKeyInfo or a PKCS #1
// RSAPrivateKey in DER, into the private-key blob the provider imports.
// Only strict DER is taken, and every number must fit its blob field.
#pragma once

#include <span>

#include "forms/secret_bytes.h"

enum class KeyReading {
  kPair,        // an RSA pair, now a private-key blob
  kNotRsa,      // a PKCS #8 key of another algorithm
  kDamaged,     // not DER, or not the structure it should be
  kNotCarried,  // an RSA pair that the platform's blob cannot carry: more than
                // two primes, a size that is not a multiple of 16 bits, a
                // public exponent of more than 32 bits, unequal primes
};

// The pair of a PKCS #8 PrivateKeyInfo (version 1 taken too), into blob;
// bits gets the modulus size.
KeyReading PrivateKeyInfoToBlob(std::span<const BYTE> der, SecretBytes& blob, DWORD& bits);

// The pair of a PKCS #1 RSAPrivateKey, into blob; bits gets the modulus size.
KeyReading RsaPrivateKeyToBlob(std::span<const BYTE> der, SecretBytes& blob, DWORD& bits);
