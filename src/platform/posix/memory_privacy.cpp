#include "memory_privacy.h"

#include <sys/prctl.h>

void KeepMemoryPrivate() {
  // Nothing to report where it is refused: the run goes on as before.
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}
