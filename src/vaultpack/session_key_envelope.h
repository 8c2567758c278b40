// Key-blob mode's envelope: a new RC4 session key, wrapped for the user's pair, heads the file.
#pragma once

#include "platform/platform.h"
#include "steps/routine_steps.h"

// Given back as the steps succeed; what a failure left the clean-up discards.
struct EnvelopeState {
  HCRYPTKEY exchange_key = 0;
  BYTE* key_blob = nullptr;
  DWORD key_blob_size = 0;  // the bytes allocated for it

  // Without a report.
  void DiscardLeftovers();
};

// The session key into the held key; false after the failing step's report.
bool WriteSessionKeyEnvelope(RoutineResources& held, EnvelopeState& state);
