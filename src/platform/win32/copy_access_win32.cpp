// A new file on Windows takes the access that its folder passes on.
#include "platform/copy_access.h"

PSECURITY_DESCRIPTOR CopyAccessOf(HANDLE /*source*/) { return nullptr; }
