// The platform's error codes for errno values.
#pragma once

#include "posix_api.h"

// The code for an errno value after a failed call on a file or path.
DWORD ErrorCodeFromErrno(int error_number);

// ERROR_FILE_NOT_FOUND when the folder is there, ERROR_PATH_NOT_FOUND when a folder is missing.
DWORD MissingFileCode(const char* path);

// Sets the thread's last error from errno and returns FALSE.
BOOL FailWithErrno(int error_number);

// Sets the thread's last error to code and returns FALSE.
BOOL FailWith(DWORD code);
