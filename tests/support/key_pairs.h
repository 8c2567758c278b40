// Key pairs made and read by OpenSSL on its own, to check vaultkey against.
#pragma once

#include <string>

enum class PemForm {
  kPkcs8,           // "PRIVATE KEY"
  kPkcs1,           // "RSA PRIVATE KEY"
  kEncryptedPkcs8,  // "ENCRYPTED PRIVATE KEY", pass phrase "secret"
  kEncryptedPkcs1,  // "RSA PRIVATE KEY" with Proc-Type and DEK-Info headers
  kPublic,          // "PUBLIC KEY"
};

// A new RSA pair of the size, in PEM of the form.
std::string NewRsaPem(int bits, PemForm form);

// A PKCS #8 RSA pair of the size, made once for all the tests of a run.
const std::string& RsaPemOfBits(int bits);

// A new P-256 pair, as PKCS #8 PEM.
std::string NewEcPem();

// A PKCS #1 PEM "pair" whose numbers do not work together: the modulus and
// public exponent of one new pair, the private numbers of another.
std::string MismatchedRsaPem(int bits);

// Each a fault of its own; kExponentOne makes e, d, dP and dQ 1, which wraps keys in the clear.
enum class NumberChange {
  kExponentOne,
  kExponentZero,
  kExponentEven,       // e is 65538
  kPrimesNotModulus,   // q + 2
  kPrivateExponent,    // d + 2, the CRT values left right
  kFirstCrtExponent,   // dP + 2
  kSecondCrtExponent,  // dQ + 2
  kCoefficient,        // qInv + 2
};

// The pair (from any PEM private key) with the change, as PKCS #1 PEM,
// encoded here so that OpenSSL's own checks stand in no one's way.
std::string PemWithChangedNumber(const std::string& pem, NumberChange change);

// A self-signed certificate of the pair, as PEM.
std::string CertificatePemOf(const std::string& pem);

// The same pair as another PEM form (from any PEM private key).
std::string PemAs(const std::string& pem, PemForm form);

// The pair's private key as DER PKCS #8.
std::string Pkcs8DerOf(const std::string& pem);

// PBES2 (hmacWithSHA256, 2048 iterations, AES-256-CBC) with the given bytes after the DER in place
// of the padding; together they must fill whole blocks.
std::string EncryptedPemWithPadding(const std::string& pem, const std::string& passphrase,
                                    const std::string& padding);

// The pair's private key as DER PKCS #1, and its public key as DER
// SubjectPublicKeyInfo.
std::string Pkcs1DerOf(const std::string& pem);
std::string PublicKeyInfoDerOf(const std::string& pem);

// The pair as the platform's private-key and public-key blobs (OpenSSL's
// MSBLOB).
std::string PrivateKeyBlobOf(const std::string& pem);
std::string PublicKeyBlobOf(const std::string& pem);

// RSA PKCS #1 v1.5 under the public half, least significant first, as a SIMPLEBLOB holds it.
std::string WrappedForPair(const std::string& pem, const std::string& bytes);

// The pair's private exponent, most significant byte first.
std::string PrivateExponentOf(const std::string& pem);

// "RSA <bits> SHA256:<hex>" for a PEM private key: the SHA-256 of the DER
// SubjectPublicKeyInfo, as `openssl pkey -pubout -outform DER | sha256sum`.
std::string FingerprintOf(const std::string& pem);
