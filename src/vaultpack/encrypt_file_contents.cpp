#include "encrypt_file_contents.h"

#include "platform/platform.h"
#include "session_key_envelope.h"
#include "steps/password_key.h"
#include "steps/piece_loop.h"
#include "steps/routine_steps.h"
#include "steps/stable_storage.h"

namespace {

// The piece plus one 8-byte cipher block.
constexpr DWORD kBufferCapacity = kPieceLength + 8;

constexpr SourceTexts kSourceTexts = {
    .opened = u"The source plaintext file, %s, is open. \n",
    .open_failed = u"Error opening source plaintext file!\n",
};

constexpr PasswordKeyTexts kPasswordKeyTexts = {
    .hash_created = u"A hash object has been created. \n",
    .create_hash_failed = u"Error during CryptCreateHash!\n",
    .password_hashed = u"The password has been added to the hash. \n",
    .hash_data_failed = u"Error during CryptHashData. \n",
    .key_derived = u"An encryption key is derived from the password hash. \n",
    .derive_key_failed = u"Error during CryptDeriveKey!\n",
};

constexpr PieceLoopTexts kPieceLoopTexts = {
    .read_failed = u"Error reading plaintext!\n",
    .cipher_failed = u"Error during CryptEncrypt. \n",
    .write_failed = u"Error writing ciphertext.\n",
};

BOOL EncipherPiece(HCRYPTKEY key, BOOL final, BYTE* data, DWORD* count) {
  return CryptEncrypt(key, 0, final, 0, data, count, kBufferCapacity);
}

// Everything one call holds; starts with nothing held.
struct EncryptionState : HeldByRoutine {
  EnvelopeState envelope;

  // The one clean-up, in its fixed order. False when the destination could
  // not be closed, so its data may not have reached the file.
  bool Release() {
    envelope.DiscardLeftovers();
    CloseFile(source.handle);
    const bool closed = CloseDestination(destination, kPieceLoopTexts.write_failed);
    ReleaseBuffer(buffer, kBufferCapacity);
    ReleaseCryptObjects(hash, key, provider);
    return closed;
  }
};

bool EncryptSteps(EncryptionState& state, const std::u16string& source,
                  const std::u16string& destination, KeyingMode mode, std::u16string_view password,
                  const FoundFiles& found) {
  // Password mode needs no key container; key-blob mode makes a missing one
  // with its pair, as on a first run.
  const ContainerUse use =
      mode == KeyingMode::kKeyBlob ? ContainerUse::kMakeIfMissing : ContainerUse::kNone;
  if (!OpenFilesAndAcquireProvider(source, destination, kSourceTexts, found, use, state)) {
    return false;
  }

  const bool keyed =
      mode == KeyingMode::kKeyBlob
          ? WriteSessionKeyEnvelope(state.provider, state.destination, state.key, state.envelope)
          : DerivePasswordKey(state.provider, password, kPasswordKeyTexts, state.hash, state.key);
  if (!keyed) {
    return false;
  }

  state.buffer = AllocateBuffer(kBufferCapacity, u"Out of memory. \n");
  if (state.buffer == nullptr) {
    return false;
  }
  PrintProgress(u"Memory has been allocated for the buffer. \n");

  return RunPieceLoop(state.source, state.destination, state.key, state.buffer, EncipherPiece,
                      kPieceLoopTexts, found.source.Length()) &&
         FlushDestination(state.destination, kPieceLoopTexts.write_failed);
}

}  // namespace

bool EncryptFileContents(const std::u16string& source, const std::u16string& destination,
                         KeyingMode mode, std::u16string_view password, const FoundFiles& found) {
  EncryptionState state;
  return RunRoutine(state, [&](EncryptionState& held) {
    return EncryptSteps(held, source, destination, mode, password, found);
  });
}
