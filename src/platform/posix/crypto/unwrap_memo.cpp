/*
 * Keeps the last successful unwrapping, so that repeating it needs no second RSA decryption. A hit
 * needs the same pair pointer, equal wrapped bytes and enough room in plain; otherwise the old
 * entry goes before UnwrapBytes runs.
 */
#include "crypto/unwrap_memo.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <new>

#include "crypto/simple_blob.h"

UnwrapMemo::~UnwrapMemo() { Clear(); }

void UnwrapMemo::Clear() {
  // Must precede clear(), after which the size is 0 and nothing would be wiped.
  OPENSSL_cleanse(plain_.data(), plain_.size());
  plain_.clear();
  wrapped_.clear();
  pair_ = nullptr;
}

DWORD UnwrapMemo::Unwrap(EVP_PKEY* pair, std::span<const std::uint8_t> wrapped,
                         std::span<std::uint8_t> plain, std::size_t& plain_length) {
  if (pair_ != nullptr && pair == pair_ && std::ranges::equal(wrapped, wrapped_) &&
      plain.size() >= plain_.size()) {
    std::ranges::copy(plain_, plain.begin());
    plain_length = plain_.size();
    return ERROR_SUCCESS;
  }
  Clear();
  const DWORD code = UnwrapBytes(pair, wrapped, plain, plain_length);
  if (code != ERROR_SUCCESS) {
    return code;
  }
  // Keeping is only a saving: when memory is short, nothing is kept.
  try {
    wrapped_.assign(wrapped.begin(), wrapped.end());
    plain_.assign(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(plain_length));
    // Set last, since a null pair_ marks the memo as empty.
    pair_ = pair;
  } catch (const std::bad_alloc&) {
    Clear();
  }
  return code;
}
