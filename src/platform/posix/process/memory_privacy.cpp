#include "process/memory_privacy.h"

#include <openssl/crypto.h>
#include <sys/prctl.h>

#include "posix_api.h"

void KeepMemoryPrivate() {
  // Nothing to report where it is refused: the run goes on as before.
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void* SecureZeroMemory(void* memory, std::size_t length) {
  OPENSSL_cleanse(memory, length);
  return memory;
}
