/*
 * Enciphers and deciphers a private key under a passphrase through CNG. Both directions go through
 * MakeKey, which derives the AES key by PBKDF2 and sets up CBC mode. DecipherPrivateKey works on a
 * form already read from DER and judges the padding itself with UnpaddedLength. EncipherPrivateKey
 * draws a new salt and IV, lets CNG pad, and has EncryptedPrivateKeyInfo write the result as DER.
 * In both, the caller's output is replaced on success alone.
 */
#include "forms/encrypted_key_file.h"

#include <algorithm>
#include <array>

#include "text/utf_text.h"

namespace {

constexpr std::size_t kSaltLength = 16;
constexpr std::size_t kBlockLength = 16;  // AES's
constexpr std::size_t kIvLength = kBlockLength;
constexpr std::size_t kLongestKey = 32;

// Negative values of NTSTATUS are warnings and errors; zero and above are success and information.
bool Succeeded(NTSTATUS status) { return status >= 0; }

// A CNG handle held for the length of one call, released when it goes.
template <typename Handle, auto kRelease>
class HeldHandle {
 public:
  HeldHandle() = default;
  // No copies: two holders of one handle would release it twice.
  HeldHandle(const HeldHandle&) = delete;
  HeldHandle& operator=(const HeldHandle&) = delete;
  ~HeldHandle() {
    if (handle_ != nullptr) {
      kRelease(handle_);
    }
  }
  // For an opening call to fill, once per holder: a second handle written here would replace the
  // first without releasing it.
  Handle* Out() { return &handle_; }
  Handle Get() const { return handle_; }

 private:
  Handle handle_ = nullptr;
};

using Algorithm = HeldHandle<BCRYPT_ALG_HANDLE, [](BCRYPT_ALG_HANDLE handle) {
  BCryptCloseAlgorithmProvider(handle, 0);
}>;
using SymmetricKey =
    HeldHandle<BCRYPT_KEY_HANDLE, [](BCRYPT_KEY_HANDLE handle) { BCryptDestroyKey(handle); }>;

// CNG declares its input buffers without const. Meant for buffers that the call reads and does not
// write.
PUCHAR Bytes(std::span<const BYTE> bytes) { return const_cast<PUCHAR>(bytes.data()); }

// PBKDF2 over the digest's HMAC, then an AES key in CBC mode.
NTSTATUS MakeKey(const Pbes2Form& form, std::span<const BYTE> passphrase, Algorithm& aes,
                 SymmetricKey& key) {
  Algorithm prf;
  // BCryptDeriveKeyPBKDF2 needs a provider opened with the HMAC flag; a plain hash provider does
  // not serve as its PRF.
  NTSTATUS status = BCryptOpenAlgorithmProvider(
      prf.Out(),
      form.digest == KeyDerivationDigest::kSha1 ? BCRYPT_SHA1_ALGORITHM : BCRYPT_SHA256_ALGORITHM,
      nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG);
  if (!Succeeded(status)) {
    return status;
  }
  // The length picks the AES variant when the key is made below: 16 bytes give AES-128, 32 give
  // AES-256.
  SecretBytes derived(form.key_length);
  status =
      BCryptDeriveKeyPBKDF2(prf.Get(), Bytes(passphrase), static_cast<ULONG>(passphrase.size()),
                            Bytes(form.salt), static_cast<ULONG>(form.salt.size()), form.iterations,
                            derived.data(), static_cast<ULONG>(derived.size()), 0);
  if (!Succeeded(status)) {
    return status;
  }
  status = BCryptOpenAlgorithmProvider(aes.Out(), BCRYPT_AES_ALGORITHM, nullptr, 0);
  if (!Succeeded(status)) {
    return status;
  }
  // The property's value is the mode's name with its terminating null.
  const std::u16string_view mode = u"ChainingModeCBC";
  // The name's 15 letters and the null fill all 16 places, so a longer mode name would need a
  // larger array.
  std::array<WCHAR, 16> mode_text{};
  std::copy(mode.begin(), mode.end(), mode_text.begin());
  status =
      BCryptSetProperty(aes.Get(), BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(mode_text.data()),
                        static_cast<ULONG>((mode.size() + 1) * sizeof(WCHAR)), 0);
  if (!Succeeded(status)) {
    return status;
  }
  // Comes after the mode is set, since the key takes its chaining mode from the provider when it
  // is made.
  return BCryptGenerateSymmetricKey(aes.Get(), key.Out(), nullptr, 0, derived.data(),
                                    static_cast<ULONG>(derived.size()), 0);
}

}  // namespace

SecretBytes PassphraseBytes(std::u16string_view passphrase) {
  // No UTF-16 code unit takes more than 3 bytes of UTF-8.
  SecretBytes bytes(passphrase.size() * 3);
  std::size_t written = 0;
  EncodeUtf8LosslessInto(
      passphrase, std::span<char>(reinterpret_cast<char*>(bytes.data()), bytes.size()), written);
  // Without the cut, the unused end of the buffer would enter PBKDF2 as part of the passphrase.
  bytes.Shorten(written);
  return bytes;
}

std::optional<std::size_t> UnpaddedLength(std::span<const BYTE> deciphered) {
  if (deciphered.empty()) {
    return std::nullopt;
  }
  const std::size_t count = deciphered.back();
  // The test against the size keeps last(count) in range, as the input need not be a whole block
  // here.
  if (count == 0 || count > kBlockLength || count > deciphered.size()) {
    return std::nullopt;
  }
  const std::span<const BYTE> padding = deciphered.last(count);
  // An end of 04 04 04 04 on 16 bytes leaves 12, while 03 04 04 04 is refused. A block of sixteen
  // 0x10 bytes leaves 0, which is a valid result and not the same as nothing.
  if (!std::all_of(padding.begin(), padding.end(), [count](BYTE byte) { return byte == count; })) {
    return std::nullopt;
  }
  return deciphered.size() - count;
}

Deciphering DecipherPrivateKey(const Pbes2Form& form, std::span<const BYTE> passphrase,
                               SecretBytes& plain, NTSTATUS& status) {
  // CBC works on whole blocks. status is not set on this path, so it means nothing with this
  // result.
  if (form.encrypted.empty() || form.encrypted.size() % kBlockLength != 0) {
    return Deciphering::kWrongOrDamaged;
  }
  Algorithm aes;
  // Declared after aes, so the key is destroyed before its provider is closed.
  SymmetricKey key;
  status = MakeKey(form, passphrase, aes, key);
  if (!Succeeded(status)) {
    return Deciphering::kFailed;
  }
  // A copy, because CNG overwrites the IV buffer as it works. form.iv must not be longer than 16
  // bytes, which ReadPbes2 ensures for a form it accepts.
  std::array<BYTE, kIvLength> iv{};
  std::copy(form.iv.begin(), form.iv.end(), iv.begin());
  SecretBytes deciphered(form.encrypted.size());
  ULONG length = 0;
  // No padding flag is passed, so the padding stays in the output for UnpaddedLength.
  status =
      BCryptDecrypt(key.Get(), Bytes(form.encrypted), static_cast<ULONG>(form.encrypted.size()),
                    nullptr, iv.data(), static_cast<ULONG>(iv.size()), deciphered.data(),
                    static_cast<ULONG>(deciphered.size()), &length, 0);
  if (!Succeeded(status)) {
    return Deciphering::kFailed;
  }
  deciphered.Shorten(length);
  const std::optional<std::size_t> unpadded = UnpaddedLength(deciphered.span());
  // About one wrong key in 256 gives a last byte of 01, which passes as padding, so kDone does not
  // prove the passphrase right.
  if (!unpadded.has_value()) {
    return Deciphering::kWrongOrDamaged;
  }
  deciphered.Shorten(*unpadded);
  plain = std::move(deciphered);
  return Deciphering::kDone;
}

bool EncipherPrivateKey(std::span<const BYTE> private_key_info, std::span<const BYTE> passphrase,
                        std::uint32_t iterations, std::vector<BYTE>& der, NTSTATUS& status) {
  // One draw serves both: the first 16 bytes are the salt, the last 16 the IV.
  std::array<BYTE, kSaltLength + kIvLength> random{};
  status = BCryptGenRandom(nullptr, random.data(), static_cast<ULONG>(random.size()),
                           BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (!Succeeded(status)) {
    return false;
  }
  // The form holds views, so random and encrypted must stay alive and unmoved until the DER is
  // written.
  Pbes2Form form;
  form.salt = std::span<const BYTE>(random).first(kSaltLength);
  form.iv = std::span<const BYTE>(random).subspan(kSaltLength);
  form.iterations = iterations;
  form.digest = KeyDerivationDigest::kSha256;
  form.key_length = kLongestKey;
  Algorithm aes;
  SymmetricKey key;
  status = MakeKey(form, passphrase, aes, key);
  if (!Succeeded(status)) {
    return false;
  }
  // CNG changes the buffer it is given, while form.iv has to keep the starting value that goes
  // into the file.
  std::array<BYTE, kIvLength> iv{};
  std::copy(form.iv.begin(), form.iv.end(), iv.begin());
  // The padding adds one block at most.
  std::vector<BYTE> encrypted(private_key_info.size() + kIvLength);
  ULONG length = 0;
  status =
      BCryptEncrypt(key.Get(), Bytes(private_key_info), static_cast<ULONG>(private_key_info.size()),
                    nullptr, iv.data(), static_cast<ULONG>(iv.size()), encrypted.data(),
                    static_cast<ULONG>(encrypted.size()), &length, BCRYPT_BLOCK_PADDING);
  if (!Succeeded(status)) {
    return false;
  }
  // CNG pads to the next whole block: 1217 bytes become 1232, and 1232 become 1248. Cut before the
  // form views it, so that no spare byte reaches the file.
  encrypted.resize(length);
  form.encrypted = encrypted;
  der = EncryptedPrivateKeyInfo(form);
  return true;
}
