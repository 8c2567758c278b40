// The first steps of both routines: the files, the provider as the mode needs it, the key.
#pragma once

#include "routine_outcome.h"
#include "steps/password_key.h"
#include "steps/routine_steps.h"

struct RoutineOpening {
  SourceTexts source_texts;
  ContainerUse key_blob_container;  // what key-blob mode needs; password mode needs none
  PasswordKeyTexts password_key_texts;
};

// Opens the files and acquires the provider (OpenFilesAndAcquireProvider),
// then keys the run: with the password's key in password mode, with the
// tool's own key_blob_step (false after a report) in key-blob mode.
template <typename KeyBlobStep>
// key_blob_step keys a key-blob run (false after a report); password mode derives the key.
RoutineOutcome OpenAndKey(const FileRequest& request, const RoutineOpening& opening,
                          RoutineResources& held, const KeyBlobStep& key_blob_step) {
  const bool key_blob = request.mode == KeyingMode::kKeyBlob;
  const RoutineOutcome opened = OpenFilesAndAcquireProvider(
      request, opening.source_texts, key_blob ? opening.key_blob_container : ContainerUse::kNone,
      held);
  if (opened != RoutineOutcome::kSucceeded) {
    return opened;
  }
  return SucceededOrFailed(
      key_blob ? key_blob_step()
               : DerivePasswordKey(held, request.password, opening.password_key_texts));
}
