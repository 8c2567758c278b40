// Alone in its file: a benchmark's policy replaces this one at the link.
#include "files/io_thread_policy.h"

#include <sched.h>

#include "files/file_object.h"

namespace {

// Whether the process may run on more than one processor; yes when the
// system does not say.
bool MayRunOnSeveralProcessors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  return sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) > 1;
}

}  // namespace

const IoThreadPolicy& ProcessIoThreadPolicy() noexcept {
  static const IoThreadPolicy policy{MayRunOnSeveralProcessors(), kOverlapFrom};
  return policy;
}
