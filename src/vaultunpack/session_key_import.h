// The session-key import of key-blob mode: the key-blob header read from the
// head of the source and unwrapped through the user's key container.
#pragma once

#include "platform/platform.h"
#include "steps/key_blob_header.h"
#include "steps/routine_steps.h"

// The largest key blob there is: 12 bytes and a 16384-bit modulus.
inline constexpr DWORD kLargestKeyBlob = 12 + 16384 / 8;

// Whether some pair makes a blob of this length. No pair makes a longer one,
// so it is refused before anything is allocated, and a file that has no
// header fails at once.
inline bool KeyBlobLengthPossible(DWORD blob_length) { return blob_length <= kLargestKeyBlob; }

// Reads the header and imports the session key into key, leaving the source
// at the first byte of the body; blob_length gets N once read. The key-blob
// buffer is held in key_blob until imported, so that the routine's clean-up
// can release it after a failure. Returns false after reporting the failing
// step.
bool ImportSessionKey(RoutineResources& held, BYTE*& key_blob, DWORD& blob_length);
