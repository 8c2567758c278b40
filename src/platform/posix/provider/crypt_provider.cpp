// CryptAcquireContextW and CryptReleaseContext on the user's default key container.
#include <openssl/crypto.h>

#include <cstdint>
#include <new>
#include <string_view>

#include "key_store/key_container.h"
#include "posix_api.h"
#include "provider/crypt_objects.h"
#include "system/error_codes.h"
#include "system/out_of_memory.h"
#include "system/random_bytes.h"

namespace {

// Opens and closes the provider that the other calls need a handle of. AcquireContext narrows the
// request step by step: provider name, type, flags, then container. An ephemeral context is given
// at once, without touching a directory, while any other needs the default container to be there,
// made first if CRYPT_NEWKEYSET asks. GiveProvider sets up the crypto library and its random
// source before it makes the object, so no handle exists without them.
bool IsEnhancedProvider(LPCWSTR name) {
  return name == nullptr || std::u16string_view(name) == std::u16string_view(MS_ENHANCED_PROV_W);
}

BOOL GiveProvider(HCRYPTPROV* provider, const std::string& directory, bool ephemeral) {
  // No configuration file, error texts or clean-up at exit: nothing uses them, each costs a run.
  constexpr std::uint64_t kSetUp =
      OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_NO_ATEXIT;
  if (OPENSSL_init_crypto(kSetUp, nullptr) != 1 || !ServeLibraryRandomFromKernel()) {
    return FailWith(NTE_FAIL);
  }
  auto* object = new (std::nothrow) ProviderObject;
  if (object == nullptr) {
    return FailWith(NTE_NO_MEMORY);
  }
  object->container_directory = directory;
  object->ephemeral = ephemeral;
  *provider = HandleOf(object);
  return TRUE;
}

BOOL AcquireContext(HCRYPTPROV* provider, LPCWSTR container, LPCWSTR provider_name,
                    DWORD provider_type, DWORD flags) {
  if (provider == nullptr) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  *provider = 0;
  if (!IsEnhancedProvider(provider_name)) {
    return FailWith(NTE_KEYSET_NOT_DEF);
  }
  if (provider_type != PROV_RSA_FULL) {
    return FailWith(NTE_BAD_PROV_TYPE);
  }
  // Flags are compared as whole values, so CRYPT_NEWKEYSET together with CRYPT_VERIFYCONTEXT is
  // refused.
  if (flags != 0 && flags != CRYPT_NEWKEYSET && flags != CRYPT_VERIFYCONTEXT) {
    return FailWith(NTE_BAD_FLAGS);
  }
  // Only the user's default container is known here.
  if (container != nullptr && container[0] != u'\0') {
    return FailWith(NTE_BAD_KEYSET);
  }
  // Comes before the directory is looked up, so it works for a user who has no container at all.
  if (flags == CRYPT_VERIFYCONTEXT) {
    return GiveProvider(provider, std::string(), true);
  }
  const std::optional<std::string> directory = DefaultContainerDirectory();
  if (!directory.has_value()) {
    return FailWith(NTE_BAD_KEYSET);
  }
  // Made as storing a pair makes it; an existing one, whoever's it is, is not made again.
  if (flags == CRYPT_NEWKEYSET) {
    // Only the container is made here, not a pair; that comes from CryptGenKey or an import.
    if (const DWORD code = MakeContainer(*directory); code != ERROR_SUCCESS) {
      return FailWith(code);
    }
  }
  // Also asked after MakeContainer has succeeded, so a new container passes the same test as an
  // old one.
  if (!ContainerAcquirable(*directory)) {
    return FailWith(NTE_BAD_KEYSET);
  }
  return GiveProvider(provider, *directory, false);
}

}  // namespace

BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags) {
  ProviderObject* object = ProviderFromHandle(provider);
  if (object == nullptr) {
    // A dead handle gives ERROR_INVALID_HANDLE here, while the calls that make hashes and keys
    // report it as NTE_BAD_UID.
    return FailWith(ERROR_INVALID_HANDLE);
  }
  if (flags != 0) {
    return FailWith(NTE_BAD_FLAGS);
  }
  // Frees the cached pair and memo with the provider. Keys and hashes made through it stay usable
  // until they are destroyed, as they hold what they need themselves.
  delete object;
  return TRUE;
}

BOOL CryptAcquireContextW(HCRYPTPROV* provider, LPCWSTR container, LPCWSTR provider_name,
                          DWORD provider_type, DWORD flags) {
  // The directory's string may need memory, so acquiring runs inside the wrapper.
  return FailingWhenMemoryRunsOut(
      [&] { return AcquireContext(provider, container, provider_name, provider_type, flags); });
}
