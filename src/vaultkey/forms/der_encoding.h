// The DER forms of a key-exchange pair that other tools read: the public
// key's SubjectPublicKeyInfo, and the pair as a PKCS #8 PrivateKeyInfo
// holding a PKCS #1 RSAPrivateKey, both with the rsaEncryption algorithm
// and its NULL parameters, as OpenSSL writes them.
#pragma once

#include <vector>

#include "forms/rsa_key_blob.h"
#include "forms/secret_bytes.h"

// The SubjectPublicKeyInfo of a public-key (or private-key) blob's numbers.
std::vector<BYTE> SubjectPublicKeyInfo(const RsaBlobFields& fields);

// The PrivateKeyInfo of a private-key blob's numbers.
SecretBytes PrivateKeyInfo(const RsaBlobFields& fields);
