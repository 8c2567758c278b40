// vaultpack's file routine.
#pragma once

#include "routine_outcome.h"

struct FileRequest;

RoutineOutcome EncryptFileContents(const FileRequest& request);
