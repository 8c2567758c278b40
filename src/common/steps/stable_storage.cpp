#include "steps/stable_storage.h"

#include "steps/routine_steps.h"

BOOL FlushToStableStorage(HANDLE file) {
  // Judged here, by what the handle stands for, so that both platforms
  // flush the same files: their own flushes answer a pipe or a device each
  // in a way of its own.
  const DWORD type = GetFileType(file);
  if (type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR) {
    return TRUE;
  }
  return FlushFileBuffers(file);
}

bool FlushDestination(HANDLE destination, std::u16string_view write_failure_message) {
  return CheckStep(FlushToStableStorage(destination), write_failure_message);
}
