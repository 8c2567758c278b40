// A written file's bytes flushed to stable storage once, after the last write.
#pragma once

#include <string_view>

#include "platform/platform.h"

// A pipe or a character device holds nothing to flush and is left alone.
BOOL FlushToStableStorage(HANDLE file);

// Reports a failure with the write-failure text.
bool FlushDestination(HANDLE destination, std::u16string_view write_failure_message);
