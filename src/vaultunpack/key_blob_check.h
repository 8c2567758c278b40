// The one judgement of a key blob from a file's header, for both platforms
// alike. The platform's import takes far more than the tools ever write
// (other algorithms, blobs longer than the pair makes them, other wrapping,
// shorter keys), so the blob is checked before the import, in the order
// and with the codes of our own provider layer, and the key after it.
#pragma once

#include "platform/platform.h"

// Checks a blob before it is imported: a SIMPLEBLOB (else NTE_BAD_TYPE),
// then, with the user's key-exchange pair taken into exchange_key (else
// its code; the caller destroys what it is given), a header of at least
// 12 bytes (NTE_BAD_LEN), the current version (NTE_BAD_VER), reserved
// bytes of 0 (NTE_BAD_DATA), an RC4 key wrapped with RSA key exchange
// (NTE_BAD_ALGID), the length that the pair's modulus makes (NTE_BAD_LEN),
// and a wrapped key that unwraps to 16 bytes (NTE_BAD_DATA). ERROR_SUCCESS,
// or the first failing check's code.
DWORD CheckKeyBlob(HCRYPTPROV provider, const BYTE* blob, DWORD length, HCRYPTKEY& exchange_key);

// Checks the key that the import made: 128 bits, else NTE_BAD_DATA.
DWORD CheckImportedKey(HCRYPTKEY key);
