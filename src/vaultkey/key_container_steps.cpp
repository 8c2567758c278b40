#include "key_container_steps.h"

#include <algorithm>
#include <array>
#include <vector>

#include "console_lines.h"
#include "forms/der_encoding.h"
#include "forms/rsa_key_blob.h"
#include "platform/container_faults.h"
#include "report_error.h"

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

// What is wrong with the container or its key file, and how to mend it.
constexpr std::u16string_view kContainerIs = u"The key container ";
constexpr std::u16string_view kKeyFileIs = u"The key file ";
constexpr std::u16string_view kOpenToOthers = u" is open to group or others (";
constexpr std::u16string_view kUnreadable = u" cannot be read by you (";
constexpr std::u16string_view kNotYours = u" belongs to user ";
constexpr std::u16string_view kNotYoursYou = u", not to you (user ";
constexpr std::u16string_view kLink = u" is a symbolic link (to ";
constexpr std::u16string_view kNotDirectory = u" is not a directory";
constexpr std::u16string_view kNotFile = u" is not a regular file";
constexpr std::u16string_view kMendWith = u"; \"";
constexpr std::u16string_view kMendEnd = u"\" mends it.\n";
// Another user's container is theirs: a new owner would break the files they protected with it.
constexpr std::u16string_view kRunAsOwner = u"; run as user ";
constexpr std::u16string_view kOrOwnHome = u", or point HOME at a home of your own.\n";

constexpr std::size_t kSha256Length = 32;

std::u16string HexDigits(std::span<const BYTE> bytes) {
  constexpr std::u16string_view kDigits = u"0123456789abcdef";
  std::u16string text;
  for (const BYTE byte : bytes) {
    text.push_back(kDigits[byte >> 4U]);
    text.push_back(kDigits[byte & 0xFU]);
  }
  return text;
}

std::u16string Octal(std::uint32_t mode) {
  std::u16string digits;
  for (int shift = 9; shift >= 0; shift -= 3) {
    digits.push_back(static_cast<char16_t>(u'0' + ((mode >> static_cast<unsigned>(shift)) & 7U)));
  }
  return digits;
}

std::u16string Decimal(std::uint32_t value) {
  const NumberDigits digits(value, 10);
  return std::u16string(digits.View());
}

// As a shell takes it: in single quotes unless it holds only letters, digits and a few marks.
std::u16string Quoted(const std::u16string& path) {
  const bool plain = !path.empty() && std::all_of(path.begin(), path.end(), [](char16_t unit) {
    return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
           (unit >= u'0' && unit <= u'9') ||
           std::u16string_view(u"/._-+,:@%").find(unit) != std::u16string_view::npos;
  });
  if (plain) {
    return path;
  }
  std::u16string quoted = u"'";
  for (const char16_t unit : path) {
    if (unit == u'\'') {
      quoted += u"'\\''";
    } else {
      quoted.push_back(unit);
    }
  }
  return quoted + u"'";
}

// "The key container <path> is open to group or others (0755); "chmod 700 <path>" mends it."
std::u16string FaultText(const ContainerFault& fault) {
  const bool container = fault.place == ContainerFault::Place::kContainer;
  const std::u16string path = Quoted(fault.path);
  std::u16string text(container ? kContainerIs : kKeyFileIs);
  text += fault.path;
  std::u16string mend;
  switch (fault.kind) {
    case ContainerFault::Kind::kOpenToOthers:
      text += std::u16string(kOpenToOthers) + Octal(fault.mode) + u")";
      mend = (container ? u"chmod 700 " : u"chmod 600 ") + path;
      break;
    case ContainerFault::Kind::kUnreadable:
      text += std::u16string(kUnreadable) + Octal(fault.mode) + u")";
      mend = u"chmod 600 " + path;
      break;
    case ContainerFault::Kind::kNotYours:
      return text + std::u16string(kNotYours) + Decimal(fault.owner) +
             std::u16string(kNotYoursYou) + Decimal(fault.user) + u")" +
             std::u16string(kRunAsOwner) + Decimal(fault.owner) + std::u16string(kOrOwnHome);
    case ContainerFault::Kind::kLink:
      text += std::u16string(kLink) + fault.link_target + u")";
      mend = container ? u"rm " + path + u" && mv " + Quoted(fault.link_target) + u" " + path
                       : u"cp --remove-destination " + Quoted(fault.link_target) + u" " + path;
      break;
    case ContainerFault::Kind::kWrongType:
      text += container ? kNotDirectory : kNotFile;
      mend = u"mv " + path + u" " + Quoted(fault.path + u".old");
      break;
  }
  return text + std::u16string(kMendWith) + mend + std::u16string(kMendEnd);
}

// What is wrong with the refused container when that can be told, else the general text.
std::u16string RefusalText(std::u16string_view general) {
  const std::optional<ContainerFault> fault = FindContainerFault();
  return fault.has_value() ? FaultText(*fault) : std::u16string(general);
}

}  // namespace

void ReleaseProviderReported(HCRYPTPROV provider) {
  if (CryptReleaseContext(provider, 0) == FALSE) {
    ReportError(kReleaseProvider, GetLastError());
  }
}

void DestroyKeyReported(HCRYPTKEY key) {
  if (CryptDestroyKey(key) == FALSE) {
    ReportError(kReleaseKey, GetLastError());
  }
}

bool OpenDefaultContainer(ProviderHandle& provider, ContainerUse use) {
  const ContainerAcquisition acquired = AcquireDefaultContainer(*provider.Out(), use);
  if (acquired.code == ERROR_SUCCESS) {
    return true;
  }
  ReportError(acquired.making_failed ? std::u16string(kCannotMake) : RefusalText(kCannotOpen),
              acquired.code);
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
  ReportError(RefusalText(kCannotRead), code);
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

PairLookup OpenOrMakeContainer(ProviderHandle& provider, KeyHandle& pair) {
  if (!OpenDefaultContainer(provider, ContainerUse::kMakeIfMissing)) {
    return PairLookup::kFailed;
  }
  return TakeExchangePair(provider, pair);
}

namespace {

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

}  // namespace

bool WriteFingerprint(ConsoleStream stream, std::u16string_view before, const KeyHandle& pair) {
  const std::optional<std::u16string> line = FingerprintLine(pair);
  if (!line.has_value()) {
    return false;
  }
  WriteLine(stream, {before, *line, u"\n"});
  return true;
}
