// The key-exchange pair of the user's container, and the session key
// wrapped with it: CryptGetUserKey, CryptExportKey and CryptImportKey.
#include <openssl/crypto.h>
#include <openssl/rsa.h>

#include <cstring>
#include <span>
#include <vector>

#include "crypt_objects.h"
#include "error_codes.h"
#include "exchange_pair.h"
#include "key_container.h"
#include "out_of_memory.h"
#include "posix_api.h"
#include "simple_blob.h"

namespace {

// Returns a pair the caller owns, or null when any step fails. The context is freed on both paths,
// and freeing a null one does nothing.
EVP_PKEY* NewRsaPair() {
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  EVP_PKEY* pair = nullptr;
  if (context != nullptr && EVP_PKEY_keygen_init(context) == 1 &&
      EVP_PKEY_CTX_set_rsa_keygen_bits(context, kExchangeModulusBits) == 1) {
    if (EVP_PKEY_generate(context, &pair) != 1) {
      pair = nullptr;
    }
  }
  EVP_PKEY_CTX_free(context);
  return pair;
}

// Takes the pair over: it goes straight into a PkeyPointer, so the callers must not free it
// afterwards, even when this fails.
BOOL GiveExchangeKey(EVP_PKEY* pair, HCRYPTKEY* key) {
  KeyObject* object = NewExchangeKey(PkeyPointer(pair));
  if (object == nullptr) {
    return FailWith(NTE_NO_MEMORY);
  }
  *key = HandleOf(object);
  return TRUE;
}

}  // namespace

BOOL GenerateExchangePair(ProviderObject& provider, HCRYPTKEY* key) {
  EVP_PKEY* pair = NewRsaPair();
  if (pair == nullptr) {
    return FailWith(NTE_FAIL);
  }
  DWORD code = NTE_FAIL;
  // The pointer that comes back replaces the one handed in, so nothing below may rely on the
  // generated pair. Null means failure, with the reason in code.
  pair = StoreExchangePair(provider.container_directory, pair, code);
  if (pair == nullptr) {
    return FailWith(code);
  }
  return GiveExchangeKey(pair, key);
}

namespace {

BOOL GetUserKey(HCRYPTPROV provider, DWORD key_spec, HCRYPTKEY* key) {
  // Tested before the handle is zeroed. Every later failure then leaves the caller with 0 and not
  // with a stale handle.
  if (key == nullptr) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  *key = 0;
  ProviderObject* object = ProviderFromHandle(provider);
  if (object == nullptr) {
    return FailWith(NTE_BAD_UID);
  }
  // The container is asked for its exchange pair alone; any other key, such as a signature pair,
  // is reported as absent.
  if (key_spec != AT_KEYEXCHANGE) {
    return FailWith(NTE_NO_KEY);
  }
  DWORD code = NTE_FAIL;
  EVP_PKEY* pair = LoadExchangePair(object->container_directory, code);
  if (pair == nullptr) {
    return FailWith(code);
  }
  return GiveExchangeKey(pair, key);
}

// Checks its arguments in a fixed order, which decides the error when several are wrong: length,
// session key, blob type, flags, exchange key, then whether the session key may be exported.
BOOL ExportKey(HCRYPTKEY key, HCRYPTKEY exchange_key, DWORD blob_type, DWORD flags, BYTE* data,
               DWORD* length) {
  KeyObject* session = KeyFromHandle(key);
  KeyObject* exchange = KeyFromHandle(exchange_key);
  if (length == nullptr) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  if (session == nullptr || session->kind != KeyKind::kSessionRc4) {
    return FailWith(NTE_BAD_KEY);
  }
  if (blob_type != SIMPLEBLOB) {
    return FailWith(NTE_BAD_TYPE);
  }
  if (flags != 0) {
    return FailWith(NTE_BAD_FLAGS);
  }
  if (exchange == nullptr || exchange->kind != KeyKind::kExchangePair) {
    return FailWith(NTE_BAD_PUBLIC_KEY);
  }
  if (!session->exportable) {
    return FailWith(NTE_BAD_KEY_STATE);
  }
  const std::size_t needed = SimpleBlobLength(exchange->pair.get());
  if (needed == 0) {
    return FailWith(NTE_BAD_PUBLIC_KEY);
  }
  // The size query comes after the checks, so it succeeds only for keys that may be exported.
  if (data == nullptr) {
    *length = static_cast<DWORD>(needed);
    return TRUE;
  }
  // A short buffer is left untouched, and length tells the caller how much to bring next time.
  if (*length < needed) {
    *length = static_cast<DWORD>(needed);
    return FailWith(ERROR_MORE_DATA);
  }
  std::vector<std::uint8_t> blob;
  DWORD code = NTE_FAIL;
  // The blob is built apart and copied only once it is complete, so a failed wrap writes nothing
  // to the caller's buffer.
  if (!WrapSessionKey(exchange->pair.get(), session->rc4_key, blob, code)) {
    return FailWith(code);
  }
  // The room was checked against SimpleBlobLength, so WrapSessionKey must not produce more than
  // that; the two have to change together.
  std::memcpy(data, blob.data(), blob.size());
  *length = static_cast<DWORD>(blob.size());
  return TRUE;
}

BOOL ImportKey(HCRYPTPROV provider, const BYTE* data, DWORD length, HCRYPTKEY public_key,
               DWORD flags, HCRYPTKEY* key) {
  if (key == nullptr) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  *key = 0;
  ProviderObject* object = ProviderFromHandle(provider);
  if (object == nullptr) {
    return FailWith(NTE_BAD_UID);
  }
  if (data == nullptr && length != 0) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  // Only a SIMPLEBLOB wrapped for the container's own pair is taken.
  if (public_key != 0) {
    return FailWith(NTE_BAD_KEY);
  }
  // CRYPT_EXPORTABLE is the one flag understood. Any other bit survives the mask and is refused,
  // not ignored.
  if ((flags & ~CRYPT_EXPORTABLE) != 0) {
    return FailWith(NTE_BAD_FLAGS);
  }
  DWORD code = NTE_FAIL;
  EVP_PKEY* pair = LoadExchangePair(object->container_directory, code);
  if (pair == nullptr) {
    return FailWith(code);
  }
  std::array<std::uint8_t, kSessionKeyLength> session_key{};
  const bool unwrapped =
      UnwrapSessionKey(pair, std::span<const std::uint8_t>(data, length), session_key, code);
  // Freed before the result is looked at, so both outcomes release the pair.
  EVP_PKEY_free(pair);
  if (!unwrapped) {
    return FailWith(code);
  }
  // The new key can be exported only if this import asked for it; ExportKey refuses it otherwise.
  KeyObject* imported = NewSessionKey(session_key.data(), (flags & CRYPT_EXPORTABLE) != 0);
  // Wiped before the null test, so the copy on the stack goes whether or not an object was made.
  OPENSSL_cleanse(session_key.data(), session_key.size());
  if (imported == nullptr) {
    return FailWith(NTE_NO_MEMORY);
  }
  *key = HandleOf(imported);
  return TRUE;
}

}  // namespace

BOOL CryptGetUserKey(HCRYPTPROV provider, DWORD key_spec, HCRYPTKEY* key) {
  return FailingWhenMemoryRunsOut([&] { return GetUserKey(provider, key_spec, key); });
}

BOOL CryptExportKey(HCRYPTKEY key, HCRYPTKEY exchange_key, DWORD blob_type, DWORD flags, BYTE* data,
                    DWORD* length) {
  // Building the blob's vector can throw when memory is short, so the work runs inside the guard.
  return FailingWhenMemoryRunsOut(
      [&] { return ExportKey(key, exchange_key, blob_type, flags, data, length); });
}

BOOL CryptImportKey(HCRYPTPROV provider, const BYTE* data, DWORD length, HCRYPTKEY public_key,
                    DWORD flags, HCRYPTKEY* key) {
  return FailingWhenMemoryRunsOut(
      [&] { return ImportKey(provider, data, length, public_key, flags, key); });
}
