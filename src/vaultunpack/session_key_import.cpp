#include "session_key_import.h"

#include "key_blob_check.h"
#include "steps/routine_steps.h"

namespace {

// A source that ends first fails with ERROR_HANDLE_EOF: no header is used half-read.
bool ReadWhole(HeldSource& source, BYTE* data, DWORD length, std::u16string_view failure_message) {
  DWORD count = 0;
  if (!CheckStep(ReadSource(source, data, length, &count), failure_message)) {
    return false;
  }
  if (count != length) {
    return FailStep(failure_message, ERROR_HANDLE_EOF);
  }
  return true;
}

// Wine refuses an import without the exchange key's handle (NTE_BAD_PUBLIC_KEY): on that code
// alone it is made once more with the handle. A key refused after it stays for the clean-up.
DWORD ImportJudgedKey(HCRYPTPROV provider, const BYTE* blob, DWORD length, HCRYPTKEY& exchange_key,
                      HCRYPTKEY& key) {
  if (const DWORD code = CheckKeyBlob(provider, blob, length, exchange_key);
      code != ERROR_SUCCESS) {
    return code;
  }
  if (CryptImportKey(provider, blob, length, 0, 0, &key) == FALSE) {
    const DWORD first_code = GetLastError();
    if (first_code != static_cast<DWORD>(NTE_BAD_PUBLIC_KEY)) {
      return first_code;
    }
    if (CryptImportKey(provider, blob, length, exchange_key, 0, &key) == FALSE) {
      return GetLastError();
    }
  }
  return CheckImportedKey(key);
}

bool ImportWrappedKey(HCRYPTPROV provider, const BYTE* blob, DWORD length, HCRYPTKEY& key) {
  HCRYPTKEY exchange_key = 0;
  const DWORD code = ImportJudgedKey(provider, blob, length, exchange_key, key);
  if (exchange_key != 0) {
    CryptDestroyKey(exchange_key);
  }
  // "/n", not a line break: the text as it has always been, which scripts match.
  return code == ERROR_SUCCESS || FailStep(u"Error during CryptImportKey!/n", code);
}

}  // namespace

bool ImportSessionKey(RoutineResources& held, BYTE*& key_blob, DWORD& blob_length) {
  KeyBlobLength length_bytes{};
  if (!ReadWhole(held.source, length_bytes.data(), static_cast<DWORD>(length_bytes.size()),
                 u"Error reading key BLOB length!\n")) {
    return false;
  }
  blob_length = KeyBlobLengthOf(length_bytes);
  if (!KeyBlobLengthPossible(blob_length)) {
    return FailStep(u"Memory allocation error.\n", static_cast<DWORD>(E_OUTOFMEMORY));
  }
  key_blob = AllocateBuffer(blob_length, u"Memory allocation error.\n");
  if (key_blob == nullptr) {
    return false;
  }

  if (!ReadWhole(held.source, key_blob, blob_length, u"Error reading key BLOB!\n")) {
    return false;
  }
  if (!ImportWrappedKey(held.provider, key_blob, blob_length, held.key)) {
    return false;
  }
  ReleaseBuffer(key_blob, blob_length);
  return true;
}
