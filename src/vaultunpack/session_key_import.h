// Key-blob mode's import: the header read from the source and its key unwrapped for the user.
#pragma once

#include "platform/platform.h"
#include "steps/key_blob_header.h"
#include "steps/routine_steps.h"

// 12 bytes and a 16384-bit modulus.
inline constexpr DWORD kLargestKeyBlob = 12 + 16384 / 8;

// Refused before anything is allocated, so a file without a header fails at once.
inline bool KeyBlobLengthPossible(DWORD blob_length) { return blob_length <= kLargestKeyBlob; }

// Leaves the source at the body; the blob stays in key_blob until imported, for the clean-up.
// False after the failing step's report.
bool ImportSessionKey(RoutineResources& held, BYTE*& key_blob, DWORD& blob_length);
