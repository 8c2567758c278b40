// vaultkey's reading of an encrypted PKCS #8 key file, deciphered under "fuzz"; what is taken
// writes back alike, only 1024- to 16384-bit pairs come out; counts above 4096 are not derived.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "forms/encrypted_key_file.h"
#include "forms/encrypted_key_info.h"
#include "forms/key_file_reading.h"
#include "fuzz_check.h"

namespace {

// Deriving a key takes time in proportion to the count, which the input chooses.
constexpr std::uint32_t kLargestDerivedCount = 4096;

// With both ends given, std::equal is false for spans of different lengths and reads past neither.
bool Same(std::span<const BYTE> one, std::span<const BYTE> other) {
  return std::equal(one.begin(), one.end(), other.begin(), other.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SecretBytes blob;
  const KeyFileResult file = ReadKeyFile(std::span<const BYTE>(data, size), blob);
  if (file.reading != KeyFileReading::kEncryptedPkcs8) {
    return 0;
  }
  // The pair is still enciphered at this point, so nothing may have reached the blob; the reading
  // further down starts with it empty.
  Check(blob.size() == 0);
  Pbes2Form form;
  const EncryptedKeyResult read = ReadEncryptedPrivateKeyInfo(file.encrypted, form);
  Check(read.reading == EncryptedKeyReading::kOtherScheme ? !read.scheme.empty()
                                                          : read.scheme.empty());
  if (read.reading != EncryptedKeyReading::kPbes2) {
    return 0;
  }
  Check(form.iterations > 0 && (form.key_length == 16 || form.key_length == 32) &&
        form.iv.size() == 16 && !form.encrypted.empty() && form.encrypted.size() % 16 == 0);

  // Written again, the parameters read back as they were.
  const std::vector<BYTE> written = EncryptedPrivateKeyInfo(form);
  // A fresh form, so that values from the first reading cannot stand in for a field that was not
  // written.
  Pbes2Form again;
  Check(ReadEncryptedPrivateKeyInfo(written, again).reading == EncryptedKeyReading::kPbes2);
  Check(Same(again.salt, form.salt) && again.iterations == form.iterations &&
        again.digest == form.digest && again.key_length == form.key_length &&
        Same(again.iv, form.iv) && Same(again.encrypted, form.encrypted));

  if (form.iterations > kLargestDerivedCount) {
    return 0;
  }
  constexpr std::array<BYTE, 4> kPassphrase = {'f', 'u', 'z', 'z'};
  SecretBytes plain;
  NTSTATUS status = STATUS_SUCCESS;
  const Deciphering deciphering = DecipherPrivateKey(form, kPassphrase, plain, status);
  // For a form that read well, kFailed counts as a broken invariant; other outcomes short of kDone
  // are accepted if they leave no plaintext.
  Check(deciphering != Deciphering::kFailed);
  if (deciphering != Deciphering::kDone) {
    Check(plain.size() == 0);
    return 0;
  }
  // Block padding takes at least one byte, so 32 enciphered bytes give at most 31 of plaintext.
  Check(plain.size() < form.encrypted.size());
  const KeyFileResult key = ReadPrivateKeyInfo(plain.span(), blob);
  // Deciphered bytes need not be a key at all, so a refusal passes as long as the blob stays
  // empty.
  if (key.reading == KeyFileReading::kPair) {
    Check(key.bits >= 1024 && key.bits <= 16384 && blob.size() > 0);
  } else {
    Check(blob.size() == 0);
  }
  return 0;
}
