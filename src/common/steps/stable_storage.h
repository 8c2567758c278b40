// The last step before a file that was written counts as written: its
// bytes flushed to stable storage, once, after the last write.
#pragma once

#include <string_view>

#include "platform/platform.h"

// Flushes a written file to stable storage (FlushFileBuffers), when it is
// one that holds what it is given: a pipe, a terminal or another character
// device keeps nothing to flush and is left as it is. FALSE, with the
// thread's last error, when the flush failed; the file's data may then not
// last.
BOOL FlushToStableStorage(HANDLE file);

// Flushes the destination after the piece loop's last write (both tools'
// last step), reporting a failure with the routine's write-failure text.
bool FlushDestination(HANDLE destination, std::u16string_view write_failure_message);
