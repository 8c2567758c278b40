#include "key_container_steps.h"

#include <array>
#include <vector>

#include "console_lines.h"
#include "der_encoding.h"
#include "report_error.h"
#include "rsa_key_blob.h"

namespace {

constexpr std::u16string_view kCannotOpen =
    u"The default key container does not exist or cannot be opened.\n";
constexpr std::u16string_view kCannotMake = u"The default key container cannot be created.\n";
constexpr std::u16string_view kCannotRead =
    u"The key-exchange pair in the default key container cannot be read.\n";
constexpr std::u16string_view kNoPair =
    u"The default key container holds no key-exchange pair: \"vaultkey create\" makes one, "
    u"\"vaultkey import <file>\" takes one in.\n";
constexpr std::u16string_view kNoPublicKey =
    u"The public key of the key-exchange pair cannot be exported.\n";
constexpr std::u16string_view kNoHash =
    u"The fingerprint of the key-exchange pair cannot be computed.\n";
constexpr std::u16string_view kReleaseKey = u"Error during CryptDestroyKey!\n";
constexpr std::u16string_view kReleaseProvider = u"Error during CryptReleaseContext!\n";

constexpr std::size_t kSha256Length = 32;

bool Acquire(ProviderHandle& provider, DWORD flags) {
  return CryptAcquireContextW(provider.Out(), nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL, flags) !=
         FALSE;
}

std::u16string HexDigits(std::span<const BYTE> bytes) {
  constexpr std::u16string_view kDigits = u"0123456789abcdef";
  std::u16string text;
  for (const BYTE byte : bytes) {
    text.push_back(kDigits[byte >> 4U]);
    text.push_back(kDigits[byte & 0xFU]);
  }
  return text;
}

}  // namespace

ProviderHandle::~ProviderHandle() {
  if (handle_ != 0 && CryptReleaseContext(handle_, 0) == FALSE) {
    ReportError(kReleaseProvider, GetLastError());
  }
}

KeyHandle::~KeyHandle() {
  if (handle_ != 0 && CryptDestroyKey(handle_) == FALSE) {
    ReportError(kReleaseKey, GetLastError());
  }
}

bool OpenDefaultContainer(ProviderHandle& provider, ContainerUse use) {
  if (Acquire(provider, 0)) {
    return true;
  }
  const DWORD code = GetLastError();
  if (use == ContainerUse::kExisting || code != static_cast<DWORD>(NTE_BAD_KEYSET)) {
    ReportError(kCannotOpen, code);
    return false;
  }
  if (Acquire(provider, CRYPT_NEWKEYSET)) {
    return true;
  }
  // One that is there all the same is one that cannot be opened.
  const DWORD making_code = GetLastError();
  if (making_code == static_cast<DWORD>(NTE_EXISTS)) {
    ReportError(kCannotOpen, code);
  } else {
    ReportError(kCannotMake, making_code);
  }
  return false;
}

PairLookup TakeExchangePair(const ProviderHandle& provider, KeyHandle& pair) {
  if (CryptGetUserKey(provider.Get(), AT_KEYEXCHANGE, pair.Out()) != FALSE) {
    return PairLookup::kFound;
  }
  const DWORD code = GetLastError();
  if (code == static_cast<DWORD>(NTE_NO_KEY)) {
    return PairLookup::kNone;
  }
  ReportError(kCannotRead, code);
  return PairLookup::kFailed;
}

bool OpenExistingPair(ProviderHandle& provider, KeyHandle& pair) {
  if (!OpenDefaultContainer(provider, ContainerUse::kExisting)) {
    return false;
  }
  const PairLookup lookup = TakeExchangePair(provider, pair);
  if (lookup == PairLookup::kNone) {
    ReportError(kNoPair, GetLastError());
  }
  return lookup == PairLookup::kFound;
}

std::optional<std::u16string> FingerprintLine(const KeyHandle& pair) {
  DWORD length = 0;
  std::vector<BYTE> blob;
  if (CryptExportKey(pair.Get(), 0, PUBLICKEYBLOB, 0, nullptr, &length) != FALSE) {
    blob.resize(length);
  }
  RsaBlobFields fields;
  if (blob.empty() ||
      CryptExportKey(pair.Get(), 0, PUBLICKEYBLOB, 0, blob.data(), &length) == FALSE) {
    ReportError(kNoPublicKey, GetLastError());
    return std::nullopt;
  }
  blob.resize(length);
  if (!ReadRsaBlob(blob, PUBLICKEYBLOB, fields)) {
    ReportError(kNoPublicKey, static_cast<DWORD>(NTE_BAD_DATA));
    return std::nullopt;
  }
  const std::vector<BYTE> public_key = SubjectPublicKeyInfo(fields);
  std::array<BYTE, kSha256Length> hash{};
  DWORD hash_length = hash.size();
  static const std::u16string kSha256 = u"SHA256";
  if (CryptHashCertificate2(AsPlatformText(kSha256), 0, nullptr, public_key.data(),
                            static_cast<DWORD>(public_key.size()), hash.data(),
                            &hash_length) == FALSE ||
      hash_length != hash.size()) {
    ReportError(kNoHash, GetLastError());
    return std::nullopt;
  }
  const NumberDigits bits(fields.bits, 10);
  return u"RSA " + std::u16string(bits.View()) + u" SHA256:" + HexDigits(hash);
}

void Say(ConsoleStream stream, std::u16string_view text) { WriteConsoleText(stream, text); }

std::u16string Filled(std::u16string_view format, std::u16string_view value) {
  const FilledFormat filled = FillText(format, value);
  std::u16string text(filled.before);
  text += filled.value;
  text += filled.after;
  return text;
}
