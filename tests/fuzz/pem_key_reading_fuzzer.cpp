// vaultkey's reading of a PEM key file: only a whole-16-bit RSA pair comes out, and reads back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "forms/der_decoding.h"
#include "forms/der_encoding.h"
#include "forms/key_file_reading.h"
#include "forms/rsa_key_blob.h"
#include "fuzz_check.h"

// A pair that is taken goes full circle: blob to fields, fields to DER, DER to a second blob. Each
// step must keep the bit count.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SecretBytes blob;
  const KeyFileResult result = ReadKeyFile(std::span<const BYTE>(data, size), blob);
  if (result.reading != KeyFileReading::kPair) {
    Check(blob.size() == 0);
    return 0;
  }
  Check(result.bits >= 1024 && result.bits <= 16384 && result.bits % 16 == 0);
  RsaBlobFields fields;
  Check(ReadRsaBlob(blob.span(), PRIVATEKEYBLOB, fields) && fields.bits == result.bits);
  const SecretBytes der = PrivateKeyInfo(fields);
  SecretBytes again;
  DWORD bits = 0;
  Check(PrivateKeyInfoToBlob(der.span(), again, bits) == KeyReading::kPair && bits == result.bits);
  // Comparing the sizes first keeps the three-iterator std::equal from reading past the end of the
  // first blob.
  Check(again.size() == blob.size() &&
        std::equal(again.data(), again.data() + again.size(), blob.data()));
  return 0;
}
