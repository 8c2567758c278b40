#include "decrypt_file_contents.h"

#include "platform/platform.h"
#include "session_key_import.h"
#include "steps/password_key.h"
#include "steps/piece_loop.h"
#include "steps/routine_steps.h"
#include "steps/stable_storage.h"

namespace {

constexpr SourceTexts kSourceTexts = {
    .opened = u"The source encrypted file, %s, is open. \n",
    .open_failed = u"Error opening source encrypted file!\n",
};

constexpr PasswordKeyTexts kPasswordKeyTexts = {
    .hash_created = u"",
    .create_hash_failed = u"Error during CryptCreateHash!\n",
    .password_hashed = u"",
    .hash_data_failed = u"Error during CryptHashData!\n",
    .key_derived = u"",
    .derive_key_failed = u"Error during CryptDeriveKey!\n",
};

constexpr PieceLoopTexts kPieceLoopTexts = {
    .read_failed = u"Error reading from source file!\n",
    .cipher_failed = u"Error during CryptDecrypt!\n",
    .write_failed = u"Error writing plaintext.\n",
};

BOOL DecipherPiece(HCRYPTKEY key, BOOL final, BYTE* data, DWORD* count) {
  return CryptDecrypt(key, 0, final, 0, data, count);
}

// The length of the body: the whole source in password mode, what follows
// the key-blob header in key-blob mode; none for a stream.
ExpectedLength BodyLength(ExpectedLength source_length, KeyingMode mode, DWORD key_blob_length) {
  if (!source_length.has_value()) {
    return source_length;
  }
  const std::uint64_t header =
      mode == KeyingMode::kKeyBlob ? kKeyBlobLengthBytes + key_blob_length : 0;
  return *source_length > header ? *source_length - header : 0;
}

// Everything one call holds; starts with nothing held.
struct DecryptionState : HeldByRoutine {
  BYTE* key_blob = nullptr;
  DWORD key_blob_length = 0;  // key-blob mode: N, once read

  // The one clean-up, in its fixed order. False when the destination could
  // not be closed, so its data may not have reached the file.
  bool Release() {
    ReleaseBuffer(key_blob, key_blob_length);
    ReleaseBuffer(buffer, kPieceLength);
    CloseFile(source.handle);
    const bool closed = CloseDestination(destination, kPieceLoopTexts.write_failed);
    ReleaseCryptObjects(hash, key, provider);
    return closed;
  }
};

bool DecryptSteps(DecryptionState& state, const std::u16string& source,
                  const std::u16string& destination, KeyingMode mode, std::u16string_view password,
                  const FoundFiles& found) {
  // Password mode needs no key container; key-blob mode needs the pair in
  // one that is there.
  const ContainerUse use =
      mode == KeyingMode::kKeyBlob ? ContainerUse::kExisting : ContainerUse::kNone;
  if (!OpenFilesAndAcquireProvider(source, destination, kSourceTexts, found, use, state)) {
    return false;
  }

  const bool keyed =
      mode == KeyingMode::kKeyBlob
          ? ImportSessionKey(state.provider, state.source, state.key, state.key_blob,
                             state.key_blob_length)
          : DerivePasswordKey(state.provider, password, kPasswordKeyTexts, state.hash, state.key);
  if (!keyed) {
    return false;
  }

  state.buffer = AllocateBuffer(kPieceLength, u"Out of memory!\n");
  if (state.buffer == nullptr) {
    return false;
  }
  return RunPieceLoop(state.source, state.destination, state.key, state.buffer, DecipherPiece,
                      kPieceLoopTexts,
                      BodyLength(found.source.Length(), mode, state.key_blob_length)) &&
         FlushDestination(state.destination, kPieceLoopTexts.write_failed);
}

}  // namespace

bool DecryptFileContents(const std::u16string& source, const std::u16string& destination,
                         KeyingMode mode, std::u16string_view password, const FoundFiles& found) {
  DecryptionState state;
  return RunRoutine(state, [&](DecryptionState& held) {
    return DecryptSteps(held, source, destination, mode, password, found);
  });
}
