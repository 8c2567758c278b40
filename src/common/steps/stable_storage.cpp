#include "steps/stable_storage.h"

#include "steps/routine_steps.h"

BOOL FlushToStableStorage(HANDLE file) {
  // Judged here, so both builds flush the same files: their flushes answer a pipe each its own way.
  const DWORD type = GetFileType(file);
  if (type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR) {
    return TRUE;
  }
  return FlushFileBuffers(file);
}

bool FlushDestination(HANDLE destination, std::u16string_view write_failure_message) {
  return CheckStep(FlushToStableStorage(destination), write_failure_message);
}
