// The access of a file that a run makes for its output, taken from the
// run's source as cp takes a copy's: on Linux the source's permission bits,
// less the umask, so that a file for its owner alone gives a file for its
// owner alone; on Windows nothing of the source's, since a new file takes
// the access that its folder passes on.
#pragma once

#include "platform/platform.h"

// The security descriptor for CreateFileW's security attributes, which
// applies only when the open makes the file; null for the platform's own
// default (a stream or a device as the source, or Windows). LocalFree
// frees it.
PSECURITY_DESCRIPTOR CopyAccessOf(HANDLE source);
