// vaultkey import: a PEM RSA pair, plain or encrypted, becomes the container's; none is replaced.
#include <optional>
#include <string_view>

#include "console_lines.h"
#include "encrypted_import.h"
#include "exit_status.h"
#include "forms/key_file_reading.h"
#include "forms/secret_bytes.h"
#include "key_container_steps.h"
#include "pair_check.h"
#include "progress/slow_step_notice.h"
#include "report_error.h"
#include "text/text_format.h"
#include "vaultkey_commands.h"

namespace {

// One request larger than any key file reads it whole: no layer below keeps part of it.
constexpr std::size_t kReadRequest = std::size_t{1} << 20U;
constexpr std::size_t kLargestKeyFile = std::size_t{64} * 1024;

constexpr std::u16string_view kCannotOpen = u"The file %s cannot be opened.\n";
constexpr std::u16string_view kCannotRead = u"Error reading the file %s.\n";
constexpr std::u16string_view kTooLarge =
    u"The file %s is larger than any key file (64 KiB); nothing has been imported.\n";
constexpr std::u16string_view kNoPem = u"The file %s holds no PEM private key.\n";
constexpr std::u16string_view kEncrypted =
    u"The file %s holds a private key encrypted in the old PEM form (\"Proc-Type: 4,ENCRYPTED\"); "
    u"vaultkey import takes an encrypted PKCS #8 key (\"openssl pkcs8 -topk8 -v2 aes-256-cbc -in "
    u"<file> -out <new file>\" writes one) or an unencrypted one.\n";
constexpr std::u16string_view kPublicOnly =
    u"The file %s holds a public key or a certificate, not a key-exchange pair: the private key "
    u"is needed.\n";
constexpr std::u16string_view kOtherBlock = u"The file %s holds a \"";
constexpr std::u16string_view kOtherBlockEnd =
    u"\" block, not an RSA private key in PKCS #8 (\"PRIVATE KEY\") or PKCS #1 "
    u"(\"RSA PRIVATE KEY\") form.\n";
constexpr std::u16string_view kNotRsa =
    u"The file %s holds a private key that is not an RSA key.\n";
constexpr std::u16string_view kDamaged = u"The file %s holds a damaged private key.\n";
constexpr std::u16string_view kNotCarried =
    u"The file %s holds an RSA pair that the platform's key blob cannot carry (more than two "
    u"primes, a size that is not a multiple of 16 bits, a public exponent of more than 32 bits, "
    u"or primes of unequal size).\n";
constexpr std::u16string_view kTwoPrivateKeys =
    u"The file %s holds more than one private key; vaultkey import takes a file that holds one "
    u"alone (\"openssl pkey -in <file> -out <new file>\" writes the first of them to a file of "
    u"its own).\n";
constexpr std::u16string_view kBadNumbers = u"The file %s holds an RSA pair whose ";
constexpr std::u16string_view kBadNumbersEnd = u"; nothing has been imported.\n";
constexpr std::u16string_view kExponentIs = u"public exponent is ";
constexpr std::u16string_view kBelowThree = u", below 3";
constexpr std::u16string_view kEven = u", an even number";
constexpr std::u16string_view kPrimesNotModulus = u"primes do not multiply to its modulus";
constexpr std::u16string_view kPrivateExponentWrong =
    u"private exponent does not undo its public exponent (d * e is not 1 modulo "
    u"lcm(p - 1, q - 1))";
constexpr std::u16string_view kFirstCrtExponentWrong = u"first CRT exponent is not d mod (p - 1)";
constexpr std::u16string_view kSecondCrtExponentWrong = u"second CRT exponent is not d mod (q - 1)";
constexpr std::u16string_view kCoefficientWrong =
    u"CRT coefficient is not the inverse of q modulo p";
constexpr std::string_view kChecking = "Checking the key-exchange pair...";
constexpr std::u16string_view kBadSize = u"The file %s holds an RSA pair of ";
constexpr std::u16string_view kBadSizeEnd = u" bits; vaultkey takes pairs of 1024 to 16384 bits.\n";
constexpr std::u16string_view kAlreadyThere =
    u"The default key container already holds a key-exchange pair: ";
constexpr std::u16string_view kNeverReplaced =
    u"vaultkey import never replaces a pair. Files written without a password under that pair "
    u"open only with it: keep a copy first (\"vaultkey export <file>\"), then remove the pair by "
    u"hand (on Linux the file exchange-key.pem in $XDG_DATA_HOME/vaultpack or "
    u"~/.local/share/vaultpack; on Windows the user's default key container of the Microsoft "
    u"Enhanced Cryptographic Provider, see vaultkey(1)) and import again.\n";
constexpr std::u16string_view kCannotStore =
    u"The key-exchange pair cannot be stored in the default key container.\n";
constexpr std::u16string_view kImported = u"The key-exchange pair has been imported: ";

// Labels are ASCII; anything else shows as a question mark.
std::u16string Utf16OfLabel(std::string_view label) {
  std::u16string text;
  for (const char character : label) {
    const auto byte = static_cast<unsigned char>(character);
    text.push_back(byte >= 0x20 && byte < 0x7F ? static_cast<char16_t>(byte) : u'?');
  }
  return text;
}

// An exit status after a report.
int ReadContents(const std::u16string& file, SecretBytes& contents) {
  // Writers are let in: "vaultkey export /dev/stdout | vaultkey import /dev/stdin".
  HANDLE handle =
      CreateFileW(AsPlatformText(file), FILE_READ_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    ReportError(FillText(kCannotOpen, file), GetLastError());
    return kExitFailed;
  }
  SecretBytes read(kReadRequest);
  std::size_t total = 0;
  bool failed = false;
  while (total <= kLargestKeyFile) {
    DWORD count = 0;
    if (ReadFile(handle, read.data() + total, static_cast<DWORD>(read.size() - total), &count,
                 nullptr) == FALSE) {
      failed = true;
      break;
    }
    if (count == 0) {
      break;
    }
    total += count;
  }
  const DWORD code = GetLastError();
  CloseHandle(handle);
  if (failed) {
    ReportError(FillText(kCannotRead, file), code);
    return kExitFailed;
  }
  if (total > kLargestKeyFile) {
    WriteFilled(ConsoleStream::Error, FillText(kTooLarge, file));
    return kExitFailed;
  }
  read.Shorten(total);
  contents = std::move(read);
  return kExitSuccess;
}

// After "whose ".
std::u16string WhatIsWrong(PairFault fault, DWORD public_exponent) {
  const NumberDigits exponent(public_exponent, 10);
  switch (fault) {
    case PairFault::kExponentBelowThree:
      return std::u16string(kExponentIs) + std::u16string(exponent.View()) +
             std::u16string(kBelowThree);
    case PairFault::kExponentEven:
      return std::u16string(kExponentIs) + std::u16string(exponent.View()) + std::u16string(kEven);
    case PairFault::kPrimesNotModulus:
      return std::u16string(kPrimesNotModulus);
    case PairFault::kPrivateExponentWrong:
      return std::u16string(kPrivateExponentWrong);
    case PairFault::kFirstCrtExponentWrong:
      return std::u16string(kFirstCrtExponentWrong);
    case PairFault::kSecondCrtExponentWrong:
      return std::u16string(kSecondCrtExponentWrong);
    case PairFault::kCoefficientWrong:
    case PairFault::kNone:
      break;
  }
  return std::u16string(kCoefficientWrong);
}

void WriteReason(const FilledFormat& start, std::u16string_view found, std::u16string_view rest) {
  WriteFilled(ConsoleStream::Error, start, {found, rest});
}

void SayWhyNot(const std::u16string& file, const KeyFileResult& result) {
  switch (result.reading) {
    case KeyFileReading::kNoPem:
      WriteFilled(ConsoleStream::Error, FillText(kNoPem, file));
      return;
    case KeyFileReading::kEncrypted:
      WriteFilled(ConsoleStream::Error, FillText(kEncrypted, file));
      return;
    case KeyFileReading::kPublicOnly:
      WriteFilled(ConsoleStream::Error, FillText(kPublicOnly, file));
      return;
    case KeyFileReading::kOtherBlock:
      WriteReason(FillText(kOtherBlock, file), Utf16OfLabel(result.label), kOtherBlockEnd);
      return;
    case KeyFileReading::kNotRsa:
      WriteFilled(ConsoleStream::Error, FillText(kNotRsa, file));
      return;
    case KeyFileReading::kNotCarried:
      WriteFilled(ConsoleStream::Error, FillText(kNotCarried, file));
      return;
    case KeyFileReading::kBadSize: {
      const NumberDigits bits(result.bits, 10);
      WriteReason(FillText(kBadSize, file), bits.View(), kBadSizeEnd);
      return;
    }
    case KeyFileReading::kTwoPrivateKeys:
      WriteFilled(ConsoleStream::Error, FillText(kTwoPrivateKeys, file));
      return;
    case KeyFileReading::kBadNumbers:
      WriteReason(FillText(kBadNumbers, file), WhatIsWrong(result.fault, result.public_exponent),
                  kBadNumbersEnd);
      return;
    case KeyFileReading::kDamaged:
    case KeyFileReading::kPair:
    case KeyFileReading::kEncryptedPkcs8:
      break;
  }
  WriteFilled(ConsoleStream::Error, FillText(kDamaged, file));
}

int RefuseExistingPair(const KeyHandle& pair) {
  if (!WriteFingerprint(ConsoleStream::Error, kAlreadyThere, pair)) {
    return kExitFailed;
  }
  WriteConsoleText(ConsoleStream::Error, kNeverReplaced);
  return kExitRefused;
}

}  // namespace

int ImportPair(const std::u16string& file) {
  SecretBytes contents;
  if (const int status = ReadContents(file, contents); status != kExitSuccess) {
    return status;
  }
  // The checks of a large pair may take a while.
  std::optional<SlowStepNotice> checking(std::in_place, kChecking);
  SecretBytes blob;
  KeyFileResult result = ReadKeyFile(contents.span(), blob);
  if (result.reading == KeyFileReading::kEncryptedPkcs8) {
    // The passphrase may be typed at the terminal, where the notice is not.
    checking.reset();
    SecretBytes plain;
    if (const int status = DecipherKeyFile(file, result.encrypted, plain); status != kExitSuccess) {
      return status;
    }
    checking.emplace(kChecking);
    result = ReadPrivateKeyInfo(plain.span(), blob);
    if (result.reading == KeyFileReading::kDamaged) {
      // What a wrong passphrase gives now and then: the padding intact, but no key.
      checking.reset();
      SayWrongPassphrase(file);
      return kExitFailed;
    }
  }
  if (result.reading != KeyFileReading::kPair) {
    checking.reset();
    SayWhyNot(file, result);
    return kExitFailed;
  }
  const bool works = PairWorksTogether(blob, file);
  checking.reset();
  if (!works) {
    return kExitFailed;
  }
  ProviderHandle provider;
  KeyHandle pair;
  const PairLookup lookup = OpenOrMakeContainer(provider, pair);
  if (lookup == PairLookup::kFound) {
    return RefuseExistingPair(pair);
  }
  if (lookup == PairLookup::kFailed) {
    return kExitFailed;
  }
  // Stored as the exchange pair (its blob says so), exportable.
  KeyHandle imported;
  if (CryptImportKey(provider.Get(), blob.data(), static_cast<DWORD>(blob.size()), 0,
                     CRYPT_EXPORTABLE, imported.Out()) == FALSE) {
    const DWORD code = GetLastError();
    // Another program stored a pair in the meantime.
    if (code == static_cast<DWORD>(NTE_EXISTS) &&
        TakeExchangePair(provider, pair) == PairLookup::kFound) {
      return RefuseExistingPair(pair);
    }
    ReportError(kCannotStore, code);
    return kExitFailed;
  }
  return WriteFingerprint(ConsoleStream::Output, kImported, imported) ? kExitSuccess : kExitFailed;
}
