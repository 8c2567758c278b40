// vaultunpack's file routine.
#pragma once

#include "routine_outcome.h"

struct FileRequest;

RoutineOutcome DecryptFileContents(const FileRequest& request);
