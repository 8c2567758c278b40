// LocalFree over the blocks this back end handed out; a pointer it did not hand out is refused.
#include "system/local_memory.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <map>
#include <new>

#include "posix_api.h"
#include "system/error_codes.h"

namespace {

// Each block handed out, with its size.
std::map<void*, std::size_t>& HandedOut() {
  static std::map<void*, std::size_t> blocks;
  return blocks;
}

}  // namespace

void* NewLocalMemory(std::size_t size) {
  void* block = std::calloc(1, size == 0 ? 1 : size);
  if (block == nullptr) {
    return nullptr;
  }
  try {
    HandedOut().emplace(block, size);
  } catch (const std::bad_alloc&) {
    std::free(block);
    return nullptr;
  }
  return block;
}

HLOCAL LocalFree(HLOCAL memory) {
  if (memory == nullptr) {
    return nullptr;
  }
  const auto found = HandedOut().find(memory);
  if (found == HandedOut().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return memory;
  }
  // What was handed out may have held a secret: it goes cleared.
  OPENSSL_cleanse(memory, found->second);
  HandedOut().erase(found);
  std::free(memory);
  return nullptr;
}
