// The decrypting tool's file routine.
#pragma once

#include "routine_outcome.h"

struct FileRequest;

// Restores the plaintext of a protected file, as the front end found it,
// to the destination, in the mode given: with the password in password
// mode, through the key-blob header in key-blob mode.
RoutineOutcome DecryptFileContents(const FileRequest& request);
