#include "encrypted_import.h"

#include <string_view>

#include "console_lines.h"
#include "exit_status.h"
#include "forms/encrypted_key_file.h"
#include "passphrase.h"
#include "report_error.h"

namespace {

constexpr std::u16string_view kNothingImported = u"nothing has been imported";
constexpr std::u16string_view kOtherScheme = u"The file %s is encrypted with ";
constexpr std::u16string_view kOtherSchemeEnd =
    u", which vaultkey import does not take (it takes PBES2 with PBKDF2 over hmacWithSHA1 or "
    u"hmacWithSHA256 and AES-128-CBC or AES-256-CBC, which \"openssl pkcs8 -topk8 -v2 "
    u"aes-256-cbc -in <file> -out <new file>\" writes); nothing has been imported.\n";
constexpr std::u16string_view kNeedsPassphrase =
    u"The file %s holds an encrypted private key, and a passphrase is needed to read it: give it "
    u"through VAULTPACK_PASSWORD_FD (\"VAULTPACK_PASSWORD_FD=3 vaultkey import <file> "
    u"3<passphrase.txt\") or run vaultkey import on a terminal; nothing has been imported.\n";
constexpr std::u16string_view kWrongPassphrase =
    u"The file %s cannot be decrypted with that passphrase: the passphrase is wrong, or the file "
    u"is damaged; nothing has been imported.\n";
constexpr std::u16string_view kDamaged = u"The file %s holds a damaged private key.\n";
constexpr std::u16string_view kCannotDecipher =
    u"The encrypted private key cannot be deciphered.\n";

std::u16string Utf16OfName(std::string_view name) {
  return {name.begin(), name.end()};  // the names are ASCII
}

}  // namespace

void SayWrongPassphrase(const std::u16string& file) {
  WriteFilled(ConsoleStream::Error, FillText(kWrongPassphrase, file));
}

int DecipherKeyFile(const std::u16string& file, std::span<const BYTE> encrypted,
                    SecretBytes& plain) {
  Pbes2Form form;
  const EncryptedKeyResult read = ReadEncryptedPrivateKeyInfo(encrypted, form);
  if (read.reading == EncryptedKeyReading::kDamaged) {
    WriteFilled(ConsoleStream::Error, FillText(kDamaged, file));
    return kExitFailed;
  }
  if (read.reading == EncryptedKeyReading::kOtherScheme) {
    const FilledFormat start = FillText(kOtherScheme, file);
    WriteFilled(ConsoleStream::Error, start, {Utf16OfName(read.scheme), kOtherSchemeEnd});
    return kExitFailed;
  }
  const Passphrase passphrase = TakePassphrase(kNothingImported, Asking::kOnce);
  if (passphrase.outcome == ChannelOutcome::kRefused) {
    return kExitRefused;
  }
  if (passphrase.outcome == ChannelOutcome::kNone) {
    WriteFilled(ConsoleStream::Error, FillText(kNeedsPassphrase, file));
    return kExitFailed;
  }
  NTSTATUS status = STATUS_SUCCESS;
  switch (DecipherPrivateKey(form, passphrase.bytes.span(), plain, status)) {
    case Deciphering::kFailed:
      ReportError(kCannotDecipher, static_cast<DWORD>(status));
      return kExitFailed;
    case Deciphering::kWrongOrDamaged:
      SayWrongPassphrase(file);
      return kExitFailed;
    case Deciphering::kDone:
      break;
  }
  return kExitSuccess;
}
