#include "session_key_envelope.h"

#include <array>

#include "exchange_pair_size.h"
#include "report_error.h"
#include "steps/routine_steps.h"

namespace {

constexpr DWORD kExportableRc4KeyOf128Bits = 0x00800001;

// Makes or retrieves the user's key-exchange pair (step 2). A container
// without a pair gets a new one of 3072 bits, with no progress line.
bool ObtainExchangeKey(HCRYPTPROV provider, HCRYPTKEY& exchange_key) {
  if (CryptGetUserKey(provider, AT_KEYEXCHANGE, &exchange_key) != FALSE) {
    PrintProgress(u"The user public key has been retrieved. \n");
    return true;
  }
  if (GetLastError() == static_cast<DWORD>(NTE_NO_KEY)) {
    return CheckStep(CryptGenKey(provider, AT_KEYEXCHANGE, kNewExchangePairFlags, &exchange_key),
                     u"Could not create a user public key.\n");
  }
  ReportError(u"User public key is not available and may not exist.\n", GetLastError());
  return false;
}

// One WriteFile of a part of the header, which takes every byte or fails.
bool WriteHeaderPart(HANDLE destination, const BYTE* data, DWORD length) {
  DWORD written = 0;
  return CheckStep(WriteFile(destination, data, length, &written, nullptr),
                   u"Error writing header.\n");
}

}  // namespace

void EnvelopeState::DiscardLeftovers() {
  if (exchange_key != 0) {
    CryptDestroyKey(exchange_key);
    exchange_key = 0;
  }
  ReleaseBuffer(key_blob, key_blob_size);
}

bool WriteSessionKeyEnvelope(HCRYPTPROV provider, HANDLE destination, HCRYPTKEY& session_key,
                             EnvelopeState& state) {
  if (!CheckStep(CryptGenKey(provider, CALG_RC4, kExportableRc4KeyOf128Bits, &session_key),
                 u"Error during CryptGenKey. \n")) {
    return false;
  }
  PrintProgress(u"A session key has been created. \n");

  if (!ObtainExchangeKey(provider, state.exchange_key)) {
    return false;
  }

  DWORD blob_length = 0;
  if (!CheckStep(
          CryptExportKey(session_key, state.exchange_key, SIMPLEBLOB, 0, nullptr, &blob_length),
          u"Error computing BLOB length! \n")) {
    return false;
  }
  PrintProgress(u"The key BLOB is %d bytes long. \n", std::uint64_t{blob_length});

  state.key_blob = AllocateBuffer(blob_length, u"Out of memory. \n");
  if (state.key_blob == nullptr) {
    return false;
  }
  state.key_blob_size = blob_length;
  PrintProgress(u"Memory is allocated for the key BLOB. \n");

  if (!CheckStep(CryptExportKey(session_key, state.exchange_key, SIMPLEBLOB, 0, state.key_blob,
                                &blob_length),
                 u"Error during CryptExportKey!\n")) {
    return false;
  }
  PrintProgress(u"The key has been exported. \n");

  const BOOL destroyed = CryptDestroyKey(state.exchange_key);
  state.exchange_key = 0;
  if (!CheckStep(destroyed, u"Error during CryptDestroyKey.\n")) {
    return false;
  }

  const std::array<BYTE, 4> header = {
      static_cast<BYTE>(blob_length), static_cast<BYTE>(blob_length >> 8U),
      static_cast<BYTE>(blob_length >> 16U), static_cast<BYTE>(blob_length >> 24U)};
  if (!WriteHeaderPart(destination, header.data(), static_cast<DWORD>(header.size()))) {
    return false;
  }
  PrintProgress(u"A file header has been written. \n");

  if (!WriteHeaderPart(destination, state.key_blob, blob_length)) {
    return false;
  }
  PrintProgress(u"The key BLOB has been written to the file. \n");

  ReleaseBuffer(state.key_blob, state.key_blob_size);
  return true;
}
