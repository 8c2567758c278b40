// A pair's DER forms as OpenSSL writes them: SubjectPublicKeyInfo and PKCS #8 PrivateKeyInfo.
#pragma once

#include <vector>

#include "forms/rsa_key_blob.h"
#include "forms/secret_bytes.h"

// Of a public-key (or private-key) blob's numbers.
std::vector<BYTE> SubjectPublicKeyInfo(const RsaBlobFields& fields);

SecretBytes PrivateKeyInfo(const RsaBlobFields& fields);
