// The container's exchange pair and what it wraps: CryptGetUserKey, CryptExportKey, CryptImportKey.
#include <openssl/crypto.h>
#include <openssl/rsa.h>

#include <cstring>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "crypto/pair_blob.h"
#include "crypto/simple_blob.h"
#include "key_store/key_container.h"
#include "platform/key_sizes.h"
#include "posix_api.h"
#include "provider/crypt_objects.h"
#include "provider/exchange_pair.h"
#include "provider/output_buffer.h"
#include "system/error_codes.h"
#include "system/out_of_memory.h"

namespace {

// Makes, stores, reads and shares the RSA exchange pair, and moves keys in and out as blobs. New
// and imported pairs both go through KeepPair, which stores them unless the provider is ephemeral
// and then gives out a handle. The container's own pair is read when first needed and cached in
// the ProviderObject beside a memo of its unwraps; storing a pair drops both. Session keys are
// wrapped and unwrapped with a pair named by handle or, on import, with the cached one.
constexpr int kSmallestGeneratedBits = 1024;
constexpr int kLargestGeneratedBits = 16384;

// The size that CryptGenKey's flags ask for, or 0 when they are not taken.
int RequestedBits(DWORD flags) {
  const auto bits = static_cast<int>(flags >> kKeyLengthShift);
  if ((flags & 0xFFFFU & ~CRYPT_EXPORTABLE) != 0) {
    return 0;
  }
  if (bits == 0) {
    return kExchangeModulusBits;
  }
  // Thus 2048 is taken, 2056 is not (it leaves 8 when divided by 16), and 512 is below the
  // smallest size.
  return bits >= kSmallestGeneratedBits && bits <= kLargestGeneratedBits && bits % 16 == 0 ? bits
                                                                                           : 0;
}

// A new RSA pair of the size. ERROR_SUCCESS, or NTE_FAIL.
DWORD NewRsaPair(int bits, PkeyPointer& pair) {
  const PkeyContextPointer context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* made = nullptr;
  if (context == nullptr || EVP_PKEY_keygen_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), bits) != 1 ||
      EVP_PKEY_generate(context.get(), &made) != 1) {
    return NTE_FAIL;
  }
  // The context is released on return; from here the caller's pointer owns the new pair.
  pair.reset(made);
  return ERROR_SUCCESS;
}

// Takes over the pair, which is freed if no key object can be made. Without a memo, as for a pair
// just made or imported, DecryptWithExchangePair unwraps directly each time.
BOOL GiveExchangeKey(PkeyPointer pair, HCRYPTKEY* key, std::shared_ptr<UnwrapMemo> memo = nullptr) {
  KeyObject* object = NewExchangeKey(std::move(pair));
  if (object == nullptr) {
    return FailWith(NTE_NO_MEMORY);
  }
  object->memo = std::move(memo);
  *key = HandleOf(object);
  return TRUE;
}

// A pair stored through the provider replaces what it had read.
void ForgetContainerPair(ProviderObject& provider) {
  // Handles given out earlier hold their own references to the old pair and memo, so they go on
  // working with them.
  provider.container_pair.reset();
  provider.container_memo.reset();
}

// At the first call of a run.
DWORD ReadContainerPair(ProviderObject& provider) {
  // A cached pair is used without looking at the directory again, until ForgetContainerPair
  // empties the cache.
  if (provider.container_pair != nullptr) {
    return ERROR_SUCCESS;
  }
  PkeyPointer pair;
  if (const DWORD code = LoadExchangePair(provider.container_directory, pair);
      code != ERROR_SUCCESS) {
    return code;
  }
  // The memo is made before the pair is set because make_shared can throw. A non-null
  // container_pair therefore has a memo beside it, and after a throw the next call reads the pair
  // again.
  provider.container_memo = std::make_shared<UnwrapMemo>();
  provider.container_pair = std::move(pair);
  return ERROR_SUCCESS;
}

// made: the making's code; a provider that keeps nothing stores nothing.
BOOL KeepPair(ProviderObject& provider, DWORD made, PkeyPointer pair,
              DWORD (*store)(const std::string& directory, PkeyPointer& pair), HCRYPTKEY* key) {
  DWORD code = made;
  if (code == ERROR_SUCCESS && !provider.ephemeral) {
    // The cache is dropped before the store runs, so even a store that fails makes the next
    // ReadContainerPair go back to the directory.
    ForgetContainerPair(provider);
    // store takes the pair by reference and may change it; the handle below is made for whatever
    // pair it leaves there.
    code = store(provider.container_directory, pair);
  }
  if (code != ERROR_SUCCESS) {
    return FailWith(code);
  }
  return GiveExchangeKey(std::move(pair), key);
}

// Another hold on the container's pair, for a handle of its own.
PkeyPointer ShareContainerPair(const ProviderObject& provider) {
  EVP_PKEY* pair = provider.container_pair.get();
  // The reference added here belongs to the returned pointer, so freeing the key does not free the
  // provider's pair, and the key outlasts the provider. If no reference could be added, null is
  // returned so that one not held is never released.
  return PkeyPointer(EVP_PKEY_up_ref(pair) == 1 ? pair : nullptr);
}

}  // namespace

BOOL GenerateExchangePair(ProviderObject& provider, DWORD flags, HCRYPTKEY* key) {
  const int bits = RequestedBits(flags);
  if (bits == 0) {
    return FailWith(NTE_BAD_FLAGS);
  }
  PkeyPointer pair;
  // This is a statement of its own because the order in which arguments are evaluated is not
  // fixed: written inside the call below, the pair could be moved away before it was filled.
  const DWORD made = NewRsaPair(bits, pair);
  return KeepPair(provider, made, std::move(pair), StoreExchangePair, key);
}

// Expects length to be non-null and data to be there for a length above 0, which CryptDecrypt
// checks first. The vector can throw, hence the wrapper.
BOOL DecryptWithExchangePair(const KeyObject& pair, BYTE* data, DWORD* length) {
  return FailingWhenMemoryRunsOut([&] {
    // Unwrapping goes to a buffer as long as the wrapped bytes, so the result fits back into data,
    // and data and *length stay as they were when it fails.
    std::vector<std::uint8_t> plain(*length);
    std::size_t plain_length = 0;
    const std::span<const std::uint8_t> wrapped(data, *length);
    const DWORD code = pair.memo != nullptr
                           ? pair.memo->Unwrap(pair.pair.get(), wrapped, plain, plain_length)
                           : UnwrapBytes(pair.pair.get(), wrapped, plain, plain_length);
    if (code == ERROR_SUCCESS) {
      std::memcpy(data, plain.data(), plain_length);
      *length = static_cast<DWORD>(plain_length);
    }
    // Wiped on failure too, since an unwrap that fails may have left bytes behind.
    OPENSSL_cleanse(plain.data(), plain.size());
    return code == ERROR_SUCCESS ? TRUE : FailWith(code);
  });
}

namespace {

BOOL GetUserKey(HCRYPTPROV provider, DWORD key_spec, HCRYPTKEY* key) {
  ProviderObject* object = nullptr;
  if (const DWORD code = ProviderForNewHandle(provider, key, object); code != ERROR_SUCCESS) {
    return FailWith(code);
  }
  // An ephemeral provider has no container directory, so it is turned away before anything tries
  // to read one.
  if (key_spec != AT_KEYEXCHANGE || object->ephemeral) {
    return FailWith(NTE_NO_KEY);
  }
  if (const DWORD code = ReadContainerPair(*object); code != ERROR_SUCCESS) {
    return FailWith(code);
  }
  PkeyPointer pair = ShareContainerPair(*object);
  if (pair == nullptr) {
    return FailWith(NTE_FAIL);
  }
  // The key shares the provider's memo, so an unwrap through this handle and one through the
  // container's pair in ImportKey use the same memo.
  return GiveExchangeKey(std::move(pair), key, object->container_memo);
}

// PRIVATEKEYBLOB only for an exportable pair; blobs are never encrypted here.
BOOL ExportPairBlob(const KeyObject& pair, HCRYPTKEY exchange_key, DWORD blob_type, DWORD flags,
                    BYTE* data, DWORD* length) {
  // ExportKey sends any live key here for the two pair blob types, so a session key is refused at
  // this point.
  if (pair.kind != KeyKind::kExchangePair) {
    return FailWith(NTE_BAD_KEY);
  }
  if (exchange_key != 0) {
    return FailWith(NTE_BAD_KEY);
  }
  if (flags != 0) {
    return FailWith(NTE_BAD_FLAGS);
  }
  if (blob_type == PRIVATEKEYBLOB && !pair.exportable) {
    return FailWith(NTE_BAD_KEY_STATE);
  }
  const std::size_t needed = PairBlobLength(pair.pair.get(), blob_type);
  if (needed == 0) {
    return FailWith(NTE_BAD_KEY);
  }
  // The length is worked out before the buffer is judged, and nothing is written to data until
  // AnswerForBuffer has no answer of its own.
  if (const std::optional<BOOL> answer = AnswerForBuffer(data, length, needed)) {
    return *answer;
  }
  if (const DWORD code = WritePairBlob(pair.pair.get(), blob_type, std::span<BYTE>(data, needed));
      code != ERROR_SUCCESS) {
    return FailWith(code);
  }
  *length = static_cast<DWORD>(needed);
  return TRUE;
}

BOOL ExportKey(HCRYPTKEY key, HCRYPTKEY exchange_key, DWORD blob_type, DWORD flags, BYTE* data,
               DWORD* length) {
  // Both handles are looked up at once but judged later, since which of them is needed depends on
  // the blob type: a pair blob must come with an exchange_key of 0, a SIMPLEBLOB with a live pair.
  KeyObject* session = KeyFromHandle(key);
  KeyObject* exchange = KeyFromHandle(exchange_key);
  if (length == nullptr) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  if (session != nullptr && (blob_type == PUBLICKEYBLOB || blob_type == PRIVATEKEYBLOB)) {
    return ExportPairBlob(*session, exchange_key, blob_type, flags, data, length);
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
  // A call that only learns the length, or brings too small a buffer, ends here without the cost
  // of wrapping.
  if (const std::optional<BOOL> answer = AnswerForBuffer(data, length, needed)) {
    return *answer;
  }
  std::vector<std::uint8_t> blob;
  if (const DWORD code = WrapSessionKey(exchange->pair.get(), session->rc4_key, blob);
      code != ERROR_SUCCESS) {
    return FailWith(code);
  }
  // The buffer was judged against needed, so this copy relies on WrapSessionKey making a blob no
  // longer than SimpleBlobLength said.
  std::memcpy(data, blob.data(), blob.size());
  *length = static_cast<DWORD>(blob.size());
  return TRUE;
}

// Stored as a new pair is; a pair already there stays (NTE_EXISTS).
BOOL ImportPairBlob(ProviderObject& provider, std::span<const BYTE> blob, HCRYPTKEY public_key,
                    DWORD flags, HCRYPTKEY* key) {
  if (public_key != 0) {
    return FailWith(NTE_BAD_KEY);
  }
  if ((flags & ~CRYPT_EXPORTABLE) != 0) {
    return FailWith(NTE_BAD_FLAGS);
  }
  PkeyPointer pair;
  // Made in its own statement, before the pair is moved into KeepPair; a failure travels in made,
  // and KeepPair then stores nothing.
  const DWORD made = PairFromPrivateKeyBlob(blob, pair);
  return KeepPair(provider, made, std::move(pair), StoreImportedPair, key);
}

BOOL ImportKey(HCRYPTPROV provider, const BYTE* data, DWORD length, HCRYPTKEY public_key,
               DWORD flags, HCRYPTKEY* key) {
  ProviderObject* object = nullptr;
  if (const DWORD code = ProviderForNewHandle(provider, key, object); code != ERROR_SUCCESS) {
    return FailWith(code);
  }
  if (data == nullptr && length != 0) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  // The length is tested first, so an empty blob, whose data may be null, is never read. Whatever
  // does not start with PRIVATEKEYBLOB is handled as a wrapped session key.
  if (length > 0 && data[0] == PRIVATEKEYBLOB) {
    return ImportPairBlob(*object, std::span<const BYTE>(data, length), public_key, flags, key);
  }
  // A SIMPLEBLOB unwraps with the pair whose handle comes with it, else the container's.
  const KeyObject* exchange = KeyFromHandle(public_key);
  // Zero means the container's pair. A handle that is given but is dead or names a session key is
  // an error and does not fall back to the container.
  if (public_key != 0 && (exchange == nullptr || exchange->kind != KeyKind::kExchangePair)) {
    return FailWith(NTE_BAD_KEY);
  }
  if ((flags & ~CRYPT_EXPORTABLE) != 0) {
    return FailWith(NTE_BAD_FLAGS);
  }
  DWORD code = ERROR_SUCCESS;
  if (exchange == nullptr) {
    // The code is kept rather than returned, and the unwrap below runs only on ERROR_SUCCESS;
    // after a failure the container's pointers may still be null.
    code = object->ephemeral ? NTE_NO_KEY : ReadContainerPair(*object);
  }
  // Read after ReadContainerPair, which is what fills the container's pair and memo. Both pointers
  // are borrowed for this call; the key object or the provider goes on owning them.
  EVP_PKEY* unwrapping = exchange != nullptr ? exchange->pair.get() : object->container_pair.get();
  UnwrapMemo* memo = exchange != nullptr ? exchange->memo.get() : object->container_memo.get();
  std::array<std::uint8_t, kRc4KeyBytes> session_key{};
  if (code == ERROR_SUCCESS) {
    code = UnwrapSessionKey(unwrapping, std::span<const std::uint8_t>(data, length), session_key,
                            memo);
  }
  if (code != ERROR_SUCCESS) {
    return FailWith(code);
  }
  // GiveSessionKey copies the bytes into the new key and wipes session_key, whether it succeeds or
  // not.
  return GiveSessionKey(session_key, (flags & CRYPT_EXPORTABLE) != 0, key);
}

}  // namespace

// ReadContainerPair can throw when memory is short, so the work runs inside the wrapper rather
// than letting the exception out of the API.
BOOL CryptGetUserKey(HCRYPTPROV provider, DWORD key_spec, HCRYPTKEY* key) {
  return FailingWhenMemoryRunsOut([&] { return GetUserKey(provider, key_spec, key); });
}

BOOL CryptExportKey(HCRYPTKEY key, HCRYPTKEY exchange_key, DWORD blob_type, DWORD flags, BYTE* data,
                    DWORD* length) {
  return FailingWhenMemoryRunsOut(
      [&] { return ExportKey(key, exchange_key, blob_type, flags, data, length); });
}

BOOL CryptImportKey(HCRYPTPROV provider, const BYTE* data, DWORD length, HCRYPTKEY public_key,
                    DWORD flags, HCRYPTKEY* key) {
  // Besides reading the container, an import can store a pair in it, and both happen inside the
  // wrapper.
  return FailingWhenMemoryRunsOut(
      [&] { return ImportKey(provider, data, length, public_key, flags, key); });
}
