#include "decrypt_file_contents.h"

#include "password_key.h"
#include "piece_loop.h"
#include "platform/platform.h"
#include "routine_steps.h"
#include "session_key_import.h"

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

// Everything one call holds; starts with nothing held.
struct DecryptionState : HeldByRoutine {
  BYTE* key_blob = nullptr;

  // The one clean-up, in its fixed order. False when the destination could
  // not be closed, so its data may not have reached the file.
  bool Release() {
    ReleaseBuffer(key_blob);
    ReleaseBuffer(buffer);
    CloseFile(source);
    const bool closed = CloseDestination(destination, kPieceLoopTexts.write_failed);
    ReleaseCryptObjects(hash, key, provider);
    return closed;
  }
};

bool DecryptSteps(DecryptionState& state, const std::u16string& source,
                  const std::u16string& destination, std::u16string_view password) {
  if (!OpenFilesAndAcquireProvider(source, destination, kSourceTexts, state)) {
    return false;
  }

  const bool keyed =
      password.empty()
          ? ImportSessionKey(state.provider, state.source, state.key, state.key_blob)
          : DerivePasswordKey(state.provider, password, kPasswordKeyTexts, state.hash, state.key);
  if (!keyed) {
    return false;
  }

  state.buffer = AllocateBuffer(kPieceLength, u"Out of memory!\n");
  if (state.buffer == nullptr) {
    return false;
  }
  return RunPieceLoop(state.source, state.destination, state.key, state.buffer, DecipherPiece,
                      kPieceLoopTexts);
}

}  // namespace

bool DecryptFileContents(const std::u16string& source, const std::u16string& destination,
                         std::u16string_view password) {
  DecryptionState state;
  return RunRoutine(state, [&](DecryptionState& held) {
    return DecryptSteps(held, source, destination, password);
  });
}
