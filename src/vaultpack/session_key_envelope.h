// The session-key envelope of key-blob mode: a random RC4 session key,
// wrapped with the public half of the user's key-exchange pair and written
// at the head of the destination.
#pragma once

#include "platform/platform.h"

// What the envelope holds while it runs. It gives each thing back itself
// when its steps succeed; what a failure left held the routine's clean-up
// discards, each thing once.
struct EnvelopeState {
  HCRYPTKEY exchange_key = 0;
  BYTE* key_blob = nullptr;
  DWORD key_blob_size = 0;  // the bytes allocated for it

  // Destroys the exchange key and frees the key blob if they are still
  // held, without a report.
  void DiscardLeftovers();
};

// Makes the session key into session_key and writes the key-blob header.
// Returns false after reporting the failing step.
bool WriteSessionKeyEnvelope(HCRYPTPROV provider, HANDLE destination, HCRYPTKEY& session_key,
                             EnvelopeState& state);
