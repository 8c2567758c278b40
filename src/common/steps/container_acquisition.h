// The provider on the user's default key container as a run needs it, one rule for both builds.
#pragma once

#include "platform/platform.h"

enum class ContainerUse {
  kNone,           // no container is opened or made (CRYPT_VERIFYCONTEXT)
  kExisting,       // only one that is there
  kMakeIfMissing,  // one that is missing is made (CRYPT_NEWKEYSET)
};

struct ContainerAcquisition {
  DWORD code = ERROR_SUCCESS;  // ERROR_SUCCESS, or the failing call's code
  bool making_failed = false;  // the call that failed was the one to make it
};

// A container that another run made between the open and the making is opened; the failing
// code is the thread's last error as well.
ContainerAcquisition AcquireDefaultContainer(HCRYPTPROV& provider, ContainerUse use);
