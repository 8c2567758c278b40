/*
 * Writes bytes to a handle and turns a broken pipe's error into the one code callers expect.
 */
#include "steps/destination_writes.h"

BOOL WriteToDestination(HANDLE destination, const void* data, DWORD length) {
  DWORD written = 0;
  if (WriteFile(destination, data, length, &written, nullptr) != FALSE) {
    return TRUE;
  }
  if (GetLastError() == ERROR_BROKEN_PIPE) {
    SetLastError(ERROR_NO_DATA);
  }
  return FALSE;
}
