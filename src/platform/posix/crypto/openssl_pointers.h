// libcrypto's objects held by std::unique_ptr, each freed by its own free function.
#pragma once

#include <openssl/bio.h>
#include <openssl/evp.h>

#include <memory>

template <auto Free>
struct OpenSslFree {
  template <typename Object>
  void operator()(Object* object) const {
    Free(object);
  }
};

using PkeyPointer = std::unique_ptr<EVP_PKEY, OpenSslFree<EVP_PKEY_free>>;
using PkeyContextPointer = std::unique_ptr<EVP_PKEY_CTX, OpenSslFree<EVP_PKEY_CTX_free>>;
using BioPointer = std::unique_ptr<BIO, OpenSslFree<BIO_free>>;
