/*
 * Makes an RC4 session key, exports it wrapped under the user's exchange key and writes the blob's
 * length and the blob to the destination. WriteSessionKeyEnvelope leaves the session key in
 * held.key for the body's encryption. What a failed step leaves behind sits in EnvelopeState until
 * DiscardLeftovers.
 */
#include "session_key_envelope.h"

#include "platform/key_sizes.h"
#include "report_error.h"
#include "steps/destination_writes.h"
#include "steps/key_blob_header.h"
#include "steps/routine_steps.h"

namespace {

// A container without a pair gets a new one, with no progress line.
bool ObtainExchangeKey(const RoutineResources& held, HCRYPTKEY& exchange_key) {
  const HCRYPTPROV provider = held.provider;
  if (CryptGetUserKey(provider, AT_KEYEXCHANGE, &exchange_key) != FALSE) {
    PrintProgress(held.lines, u"The user public key has been retrieved. \n");
    return true;
  }
  // Only a missing pair leads to a new one. Generating over a pair that merely could not be opened
  // would replace it, and files wrapped for the old pair would be lost.
  if (GetLastError() == static_cast<DWORD>(NTE_NO_KEY)) {
    return CheckStep(CryptGenKey(provider, AT_KEYEXCHANGE, kNewExchangePairFlags, &exchange_key),
                     u"Could not create a user public key.\n");
  }
  ReportError(u"User public key is not available and may not exist.\n", GetLastError());
  return false;
}

bool WriteHeaderPart(HANDLE destination, const BYTE* data, DWORD length) {
  return CheckStep(WriteToDestination(destination, data, length), u"Error writing header.\n");
}

}  // namespace

void EnvelopeState::DiscardLeftovers() {
  if (exchange_key != 0) {
    CryptDestroyKey(exchange_key);
    // Zeroed so that a second call does not destroy the handle twice.
    exchange_key = 0;
  }
  ReleaseBuffer(key_blob, key_blob_size);
}

bool WriteSessionKeyEnvelope(RoutineResources& held, EnvelopeState& state) {
  // A reference, because held.key is filled only by the CryptGenKey below and both exports must
  // see the new handle.
  const HCRYPTKEY& session_key = held.key;
  if (!CheckStep(CryptGenKey(held.provider, CALG_RC4, kExportableRc4KeyOf128Bits, &held.key),
                 u"Error during CryptGenKey. \n")) {
    return false;
  }
  PrintProgress(held.lines, u"A session key has been created. \n");

  if (!ObtainExchangeKey(held, state.exchange_key)) {
    return false;
  }

  DWORD blob_length = 0;
  // With a null buffer CryptExportKey gives the size alone: 12 + 128 = 140 bytes for a 1024-bit
  // pair.
  if (!CheckStep(
          CryptExportKey(session_key, state.exchange_key, SIMPLEBLOB, 0, nullptr, &blob_length),
          u"Error computing BLOB length! \n")) {
    return false;
  }
  PrintProgress(held.lines, u"The key BLOB is %d bytes long. \n", std::uint64_t{blob_length});

  state.key_blob = AllocateBuffer(blob_length, u"Out of memory. \n");
  if (state.key_blob == nullptr) {
    return false;
  }
  // Kept apart from blob_length, which the second export may change; the release needs the
  // allocated size.
  state.key_blob_size = blob_length;
  PrintProgress(held.lines, u"Memory is allocated for the key BLOB. \n");

  if (!CheckStep(CryptExportKey(session_key, state.exchange_key, SIMPLEBLOB, 0, state.key_blob,
                                &blob_length),
                 u"Error during CryptExportKey!\n")) {
    return false;
  }
  PrintProgress(held.lines, u"The key has been exported. \n");

  const BOOL destroyed = CryptDestroyKey(state.exchange_key);
  // Cleared before the result is checked, so that the clean-up does not retry a failed destroy.
  state.exchange_key = 0;
  if (!CheckStep(destroyed, u"Error during CryptDestroyKey.\n")) {
    return false;
  }

  // The length goes first, as the reader must know where the blob ends and the body starts.
  const KeyBlobLength header = KeyBlobLengthBytes(blob_length);
  if (!WriteHeaderPart(held.destination, header.data(), static_cast<DWORD>(header.size()))) {
    return false;
  }
  PrintProgress(held.lines, u"A file header has been written. \n");

  if (!WriteHeaderPart(held.destination, state.key_blob, blob_length)) {
    return false;
  }
  PrintProgress(held.lines, u"The key BLOB has been written to the file. \n");

  ReleaseBuffer(state.key_blob, state.key_blob_size);
  return true;
}
