// vaultkey's steps on the default key container, each reporting its own failure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/platform.h"
#include "steps/container_acquisition.h"

// A provider's or a key's handle, let go when it goes; a failure to is reported.
template <typename Handle, void (*kLetGo)(Handle)>
class OwnedHandle {
 public:
  OwnedHandle() = default;
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() {
    if (handle_ != 0) {
      kLetGo(handle_);
    }
  }
  Handle* Out() { return &handle_; }
  Handle Get() const { return handle_; }

 private:
  Handle handle_ = 0;
};

void ReleaseProviderReported(HCRYPTPROV provider);
void DestroyKeyReported(HCRYPTKEY key);

using ProviderHandle = OwnedHandle<HCRYPTPROV, ReleaseProviderReported>;
using KeyHandle = OwnedHandle<HCRYPTKEY, DestroyKeyReported>;

// False after a report.
bool OpenDefaultContainer(ProviderHandle& provider, ContainerUse use);

enum class PairLookup { kFound, kNone, kFailed };

// kNone without a report, kFailed after one.
PairLookup TakeExchangePair(const ProviderHandle& provider, KeyHandle& pair);

// A container without a pair is reported as such; false after a report.
bool OpenExistingPair(ProviderHandle& provider, KeyHandle& pair);

// The container, made when missing, and its pair when it holds one; kFailed after a report.
PairLookup OpenOrMakeContainer(ProviderHandle& provider, KeyHandle& pair);

// before, then "RSA <bits> SHA256:<hex of the DER SubjectPublicKeyInfo>"; false after a report.
bool WriteFingerprint(ConsoleStream stream, std::u16string_view before, const KeyHandle& pair);
