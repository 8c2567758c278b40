#include "rc4.h"

#include <openssl/crypto.h>

#include <utility>

Rc4::Rc4(std::span<const std::uint8_t> key) {  // NOLINT(cppcoreguidelines-pro-type-member-init)
  for (unsigned n = 0; n < 256; ++n) {
    state_[n] = static_cast<std::uint8_t>(n);
  }
  std::uint8_t j = 0;
  for (unsigned n = 0; n < 256; ++n) {
    j = static_cast<std::uint8_t>(j + state_[n] + key[n % key.size()]);
    std::swap(state_[n], state_[j]);
  }
}

Rc4::~Rc4() {
  OPENSSL_cleanse(state_, sizeof state_);
  OPENSSL_cleanse(&i_, sizeof i_);
  OPENSSL_cleanse(&j_, sizeof j_);
}

void Rc4::Apply(std::uint8_t* data, std::size_t length) {
  std::uint8_t i = i_;
  std::uint8_t j = j_;
  for (std::size_t n = 0; n < length; ++n) {
    i = static_cast<std::uint8_t>(i + 1);
    const std::uint8_t si = state_[i];
    j = static_cast<std::uint8_t>(j + si);
    const std::uint8_t sj = state_[j];
    state_[i] = sj;
    state_[j] = si;
    data[n] ^= state_[static_cast<std::uint8_t>(si + sj)];
  }
  i_ = i;
  j_ = j;
}
