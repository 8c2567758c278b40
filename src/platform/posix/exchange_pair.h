// The key-exchange pair's own operations, behind CryptGenKey and
// CryptGetUserKey.
#pragma once

#include "crypt_objects.h"

// The size of a new key-exchange pair: as strong as the 128-bit session
// keys it wraps.
inline constexpr int kExchangeModulusBits = 3072;

// Makes a new pair and stores it in the provider's container (or takes the
// one another process stored first). False with the last error set.
BOOL GenerateExchangePair(ProviderObject& provider, HCRYPTKEY* key);
