// What the commands do with the user's default key container: open (or
// make) it, take its key-exchange pair, and tell the pair by its
// fingerprint. Each step reports its own failure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "steps/container_acquisition.h"

// A provider handle, released when it goes.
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

// A key handle, destroyed when it goes.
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

// Acquires the provider on the user's default container, only one that is
// there (kExisting) or one made where there is none yet (kMakeIfMissing).
// False after a report.
bool OpenDefaultContainer(ProviderHandle& provider, ContainerUse use);

enum class PairLookup { kFound, kNone, kFailed };

// Takes the container's key-exchange pair. kNone when it holds none (with
// no report), kFailed after a report.
PairLookup TakeExchangePair(const ProviderHandle& provider, KeyHandle& pair);

// Opens the existing container and takes its pair; a container without
// one is reported as such. False after a report.
bool OpenExistingPair(ProviderHandle& provider, KeyHandle& pair);

// The pair's line "RSA <bits> SHA256:<64 hex digits>": the size and the
// SHA-256 of its public key's DER SubjectPublicKeyInfo. Nothing after a
// report.
std::optional<std::u16string> FingerprintLine(const KeyHandle& pair);
