#include "steps/container_acquisition.h"

namespace {

bool Acquire(HCRYPTPROV& provider, DWORD flags) {
  return CryptAcquireContextW(&provider, nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL, flags) !=
         FALSE;
}

ContainerAcquisition Failed(bool making) {
  return {.code = GetLastError(), .making_failed = making};
}

}  // namespace

ContainerAcquisition AcquireDefaultContainer(HCRYPTPROV& provider, ContainerUse use) {
  if (use == ContainerUse::kNone) {
    return Acquire(provider, CRYPT_VERIFYCONTEXT) ? ContainerAcquisition{} : Failed(false);
  }
  if (Acquire(provider, 0)) {
    return {};
  }
  if (use == ContainerUse::kExisting || GetLastError() != static_cast<DWORD>(NTE_BAD_KEYSET)) {
    return Failed(false);
  }
  if (Acquire(provider, CRYPT_NEWKEYSET)) {
    return {};
  }
  if (GetLastError() != static_cast<DWORD>(NTE_EXISTS)) {
    return Failed(true);
  }
  return Acquire(provider, 0) ? ContainerAcquisition{} : Failed(false);
}
