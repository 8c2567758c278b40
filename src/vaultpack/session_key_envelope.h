// The session-key envelope of key-blob mode: a random RC4 session key,
// wrapped with the public half of the user's key-exchange pair and written
// at the head of the destination.
#pragma once

#include "platform/platform.h"

// What the envelope holds while it runs; the routine's clean-up releases
// whatever a failure left held, each thing once.
struct EnvelopeState {
  HCRYPTKEY exchange_key = 0;
  BYTE* key_blob = nullptr;

  // Releases what is still held, without a report.
  void Release();
};

// Makes the session key into session_key and writes the key-blob header.
// Returns false after reporting the failing step.
bool WriteSessionKeyEnvelope(HCRYPTPROV provider, HANDLE destination, HCRYPTKEY& session_key,
                             EnvelopeState& state);
