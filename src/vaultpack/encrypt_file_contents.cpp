/*
 * Encrypts one file into another, piece by piece, through CryptoAPI. EncryptFileContents builds
 * the state and gives RunRoutine the step function; EncryptSteps opens and keys through
 * OpenAndKey, handing it a callback that writes the session key's envelope, then allocates the
 * buffer and runs the piece loop. The state owns the handles, the buffer and what is left of the
 * envelope, and Release gives them back.
 */
#include "encrypt_file_contents.h"

#include "platform/platform.h"
#include "session_key_envelope.h"
#include "steps/piece_loop.h"
#include "steps/routine_opening.h"
#include "steps/routine_steps.h"

namespace {

// The piece plus one 8-byte cipher block.
constexpr DWORD kBufferCapacity = kPieceLength + 8;

constexpr RoutineOpening kOpening = {
    .source_texts = {.opened = u"The source plaintext file, %s, is open. \n",
                     .open_failed = u"Error opening source plaintext file!\n"},
    // A first key-blob run makes the container and its pair.
    .key_blob_container = ContainerUse::kMakeIfMissing,
    .password_key_texts = {
        .hash_created = u"A hash object has been created. \n",
        .create_hash_failed = u"Error during CryptCreateHash!\n",
        .password_hashed = u"The password has been added to the hash. \n",
        .hash_data_failed = u"Error during CryptHashData. \n",
        .key_derived = u"An encryption key is derived from the password hash. \n",
        .derive_key_failed = u"Error during CryptDeriveKey!\n",
    }};

constexpr PieceLoopTexts kPieceLoopTexts = {
    .read_failed = u"Error reading plaintext!\n",
    .cipher_failed = u"Error during CryptEncrypt. \n",
    .write_failed = u"Error writing ciphertext.\n",
};

// The capacity is the whole buffer and not the count, since CryptEncrypt may put out more than it
// takes in; count comes back as the bytes to write.
BOOL EncipherPiece(HCRYPTKEY key, BOOL final, BYTE* data, DWORD* count) {
  return CryptEncrypt(key, 0, final, 0, data, count, kBufferCapacity);
}

struct EncryptionState : RoutineResources {
  using RoutineResources::RoutineResources;

  EnvelopeState envelope;

  // In its fixed order; false when the destination could not be closed.
  bool Release() {
    // First, because the envelope's exchange key must be destroyed while the provider is still
    // held; the provider goes last.
    envelope.DiscardLeftovers();
    CloseFile(source.handle);
    // The result waits until the buffer and crypto objects are released too, so a failed close
    // does not cut the clean-up short.
    const bool closed = CloseDestination(destination, kPieceLoopTexts.write_failed);
    ReleaseBuffer(buffer, kBufferCapacity);
    ReleaseCryptObjects(hash, key, provider);
    return closed;
  }
};

RoutineOutcome EncryptSteps(EncryptionState& state, const FileRequest& request) {
  const auto write_envelope = [&] { return WriteSessionKeyEnvelope(state, state.envelope); };
  if (const RoutineOutcome keyed = OpenAndKey(request, kOpening, state, write_envelope);
      keyed != RoutineOutcome::kSucceeded) {
    return keyed;
  }

  state.buffer = AllocateBuffer(kBufferCapacity, u"Out of memory. \n");
  if (state.buffer == nullptr) {
    return RoutineOutcome::kFailed;
  }
  PrintProgress(state.lines, u"Memory has been allocated for the buffer. \n");

  // The whole source is body here, while decryption has to subtract its header.
  return RunPieceLoop(state, EncipherPiece, kPieceLoopTexts, request.found.source.Length());
}

}  // namespace

RoutineOutcome EncryptFileContents(const FileRequest& request) {
  EncryptionState state(request.found.Lines());
  return RunRoutine(state, [&](EncryptionState& held) { return EncryptSteps(held, request); });
}
