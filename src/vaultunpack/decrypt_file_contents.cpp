/*
 * Decrypts one file into another, piece by piece, through CryptoAPI. DecryptFileContents builds
 * the state and gives RunRoutine the step function; DecryptSteps opens and keys through
 * OpenAndKey, whose callback imports the session key from the source's header, and then runs the
 * piece loop over the body. The state owns the handles and buffers, and Release gives them back.
 */
#include "decrypt_file_contents.h"

#include "platform/platform.h"
#include "session_key_import.h"
#include "steps/piece_loop.h"
#include "steps/routine_opening.h"
#include "steps/routine_steps.h"

namespace {

constexpr RoutineOpening kOpening = {
    .source_texts = {.opened = u"The source encrypted file, %s, is open. \n",
                     .open_failed = u"Error opening source encrypted file!\n"},
    // The pair must be in a container that is there.
    .key_blob_container = ContainerUse::kExisting,
    .password_key_texts = {
        .hash_created = u"",
        .create_hash_failed = u"Error during CryptCreateHash!\n",
        .password_hashed = u"",
        .hash_data_failed = u"Error during CryptHashData!\n",
        .key_derived = u"",
        .derive_key_failed = u"Error during CryptDeriveKey!\n",
    }};

constexpr PieceLoopTexts kPieceLoopTexts = {
    .read_failed = u"Error reading from source file!\n",
    .cipher_failed = u"Error during CryptDecrypt!\n",
    .write_failed = u"Error writing plaintext.\n",
};

// count goes in as the bytes read and comes back as the bytes of plaintext.
BOOL DecipherPiece(HCRYPTKEY key, BOOL final, BYTE* data, DWORD* count) {
  return CryptDecrypt(key, 0, final, 0, data, count);
}

// What follows the key-blob header in key-blob mode; none for a stream.
ExpectedLength BodyLength(ExpectedLength source_length, KeyingMode mode, DWORD key_blob_length) {
  if (!source_length.has_value()) {
    return source_length;
  }
  // With a 140-byte blob the header is 4 + 140 = 144 bytes, so a 1644-byte source has a body of
  // 1500.
  const std::uint64_t header =
      mode == KeyingMode::kKeyBlob ? kKeyBlobLengthBytes + key_blob_length : 0;
  // Held at 0 for a source no longer than its header, as the unsigned subtraction would wrap to a
  // huge length.
  return *source_length > header ? *source_length - header : 0;
}

struct DecryptionState : RoutineResources {
  using RoutineResources::RoutineResources;

  BYTE* key_blob = nullptr;
  // Still needed once the import has released the blob, because BodyLength works from it.
  DWORD key_blob_length = 0;  // key-blob mode: N, once read

  // In its fixed order; false when the destination could not be closed.
  bool Release() {
    // A successful import has released the blob already; this is for one whose read or import
    // failed.
    ReleaseBuffer(key_blob, key_blob_length);
    ReleaseBuffer(buffer, kPieceLength);
    CloseFile(source.handle);
    const bool closed = CloseDestination(destination, kPieceLoopTexts.write_failed);
    ReleaseCryptObjects(hash, key, provider);
    return closed;
  }
};

RoutineOutcome DecryptSteps(DecryptionState& state, const FileRequest& request) {
  const auto import_session_key = [&] {
    return ImportSessionKey(state, state.key_blob, state.key_blob_length);
  };
  if (const RoutineOutcome keyed = OpenAndKey(request, kOpening, state, import_session_key);
      keyed != RoutineOutcome::kSucceeded) {
    return keyed;
  }

  // One piece with no spare block, since deciphering does not lengthen the data.
  state.buffer = AllocateBuffer(kPieceLength, u"Out of memory!\n");
  if (state.buffer == nullptr) {
    return RoutineOutcome::kFailed;
  }
  // The body's length can be worked out only after OpenAndKey: until the import has run,
  // key_blob_length is 0.
  return RunPieceLoop(
      state, DecipherPiece, kPieceLoopTexts,
      BodyLength(request.found.source.Length(), request.mode, state.key_blob_length));
}

}  // namespace

RoutineOutcome DecryptFileContents(const FileRequest& request) {
  DecryptionState state(request.found.Lines());
  return RunRoutine(state, [&](DecryptionState& held) { return DecryptSteps(held, request); });
}
