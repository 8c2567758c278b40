// The encrypting tool's file routine.
#pragma once

#include "routine_outcome.h"

struct FileRequest;

// Turns the source, as the front end found it, into a protected file at
// the destination, in the mode given (password mode with the password).
RoutineOutcome EncryptFileContents(const FileRequest& request);
