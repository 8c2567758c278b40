// LocalFree over blocks that carry a header of their own, so that a pointer
// the back end did not hand out is refused instead of freed.
#include "local_memory.h"

#include <openssl/crypto.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "error_codes.h"
#include "posix_api.h"

namespace {

constexpr std::uint32_t kLocalTag = 0x4c4f434c;

struct alignas(std::max_align_t) LocalHeader {
  std::uint32_t tag;
  std::size_t size;
};

LocalHeader* HeaderOf(void* memory) {
  return static_cast<LocalHeader*>(memory) -
         1;  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
}

}  // namespace

void* NewLocalMemory(std::size_t size) {
  void* block = std::calloc(1, sizeof(LocalHeader) + size);  // NOLINT(cppcoreguidelines-no-malloc)
  if (block == nullptr) {
    return nullptr;
  }
  auto* header = static_cast<LocalHeader*>(block);
  header->tag = kLocalTag;
  header->size = size;
  return header + 1;  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
}

HLOCAL LocalFree(HLOCAL memory) {
  if (memory == nullptr) {
    return nullptr;
  }
  LocalHeader* header = HeaderOf(memory);
  if (header->tag != kLocalTag) {
    SetLastError(ERROR_INVALID_HANDLE);
    return memory;
  }
  // What was handed out may have held a secret: it goes cleared.
  OPENSSL_cleanse(memory, header->size);
  header->tag = 0;
  std::free(header);  // NOLINT(cppcoreguidelines-no-malloc)
  return nullptr;
}
