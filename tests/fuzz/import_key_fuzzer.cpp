// CryptImportKey over arbitrary blobs, against the fixed container: no blob
// may crash it, and only a blob of the test key's length can be taken.
#include <cstddef>
#include <cstdint>

#include "fuzz_container.h"
#include "platform/platform.h"

namespace {

// The header and a 1024-bit modulus.
constexpr std::size_t kTestKeyBlobLength = 12 + 128;

HCRYPTPROV provider = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  UseFixedContainer();
  if (CryptAcquireContextW(&provider, nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL, 0) == FALSE) {
    __builtin_trap();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  HCRYPTKEY key = 0;
  const BOOL imported = CryptImportKey(provider, data, static_cast<DWORD>(size), 0, 0, &key);
  if (imported != FALSE) {
    if (size != kTestKeyBlobLength || key == 0 || CryptDestroyKey(key) == FALSE) {
      __builtin_trap();
    }
  } else if (key != 0 || GetLastError() == ERROR_SUCCESS) {
    __builtin_trap();
  }
  return 0;
}
