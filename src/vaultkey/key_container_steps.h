// vaultkey's steps on the default key container, each reporting its own failure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/platform.h"
#include "steps/container_acquisition.h"

// Released when it goes.
class ProviderHandle {
 public:
  ProviderHandle() = default;
  ProviderHandle(const ProviderHandle&) = delete;
  ProviderHandle& operator=(const ProviderHandle&) = delete;
  ~ProviderHandle();
  HCRYPTPROV* Out() { return &handle_; }
  HCRYPTPROV Get() const { return handle_; }

 private:
  HCRYPTPROV handle_ = 0;
};

// Destroyed when it goes.
class KeyHandle {
 public:
  KeyHandle() = default;
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  ~KeyHandle();
  HCRYPTKEY* Out() { return &handle_; }
  HCRYPTKEY Get() const { return handle_; }

 private:
  HCRYPTKEY handle_ = 0;
};

// False after a report.
bool OpenDefaultContainer(ProviderHandle& provider, ContainerUse use);

enum class PairLookup { kFound, kNone, kFailed };

// kNone without a report, kFailed after one.
PairLookup TakeExchangePair(const ProviderHandle& provider, KeyHandle& pair);

// A container without a pair is reported as such; false after a report.
bool OpenExistingPair(ProviderHandle& provider, KeyHandle& pair);

// before, then "RSA <bits> SHA256:<hex of the DER SubjectPublicKeyInfo>"; false after a report.
bool WriteFingerprint(ConsoleStream stream, std::u16string_view before, const KeyHandle& pair);
