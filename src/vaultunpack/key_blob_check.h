// The one judgement of a file's key blob for both builds: the Windows import takes far more.
#pragma once

#include "platform/platform.h"

// In our provider's order and codes: a SIMPLEBLOB wrapped for the user's pair (taken into
// exchange_key, which the caller destroys), of the pair's length, unwrapping to 16 bytes.
DWORD CheckKeyBlob(HCRYPTPROV provider, const BYTE* blob, DWORD length, HCRYPTKEY& exchange_key);

// 128 bits, else NTE_BAD_DATA.
DWORD CheckImportedKey(HCRYPTKEY key);
