// vaultkey export: the pair as PKCS #8 PEM, into a new file for the user alone or /dev/stdout.
#include <string_view>

#include "console_lines.h"
#include "device_destination.h"
#include "exit_status.h"
#include "forms/der_encoding.h"
#include "forms/encrypted_key_file.h"
#include "forms/pem_armor.h"
#include "forms/rsa_key_blob.h"
#include "forms/secret_bytes.h"
#include "key_container_steps.h"
#include "passphrase.h"
#include "private_file.h"
#include "report_error.h"
#include "standard_streams.h"
#include "steps/stable_storage.h"
#include "vaultkey_commands.h"

namespace {

constexpr std::u16string_view kExists =
    u"The file %s exists already; vaultkey export writes only a new file, which it makes for you "
    u"alone, and leaves one that is there as it is.\n";
constexpr std::u16string_view kNotDisk =
    u"The file %s is a device or a pipe, not a file on disk; vaultkey export writes only a new "
    u"file on disk.\n";
constexpr std::u16string_view kCannotExport = u"The key-exchange pair cannot be exported.\n";
constexpr std::u16string_view kCannotEncode = u"The key-exchange pair cannot be encoded.\n";
constexpr std::u16string_view kCannotWrite = u"Error writing the file %s.\n";
constexpr std::u16string_view kWritten = u"The key-exchange pair has been written to %s.\n";
constexpr std::u16string_view kWarning =
    u"Warning: %s holds the key-exchange pair as an unencrypted private key. Keep it as private "
    u"as the key container: whoever can read it can open every file you protected without a "
    u"password. \"vaultkey export --encrypt <file>\" writes it under a passphrase instead.\n";
constexpr std::u16string_view kEncryptedNote =
    u"%s holds the key-exchange pair encrypted under the passphrase: keep the passphrase, since "
    u"nothing restores the pair without it.\n";
constexpr std::u16string_view kCannotEncrypt =
    u"The key-exchange pair cannot be encrypted under the passphrase.\n";
constexpr std::u16string_view kNothingWritten = u"nothing has been written";
constexpr std::u16string_view kNeedsPassphrase =
    u"vaultkey export --encrypt needs a passphrase: give it through VAULTPACK_PASSWORD_FD "
    u"(\"VAULTPACK_PASSWORD_FD=3 vaultkey export --encrypt <file> 3<passphrase.txt\") or run it "
    u"on a terminal; nothing has been written.\n";

// A private-key blob; empty after a report.
SecretBytes ExportedPair(const KeyHandle& pair) {
  DWORD length = 0;
  if (CryptExportKey(pair.Get(), 0, PRIVATEKEYBLOB, 0, nullptr, &length) == FALSE) {
    ReportError(kCannotExport, GetLastError());
    return {};
  }
  SecretBytes blob(length);
  if (CryptExportKey(pair.Get(), 0, PRIVATEKEYBLOB, 0, blob.data(), &length) == FALSE) {
    ReportError(kCannotExport, GetLastError());
    return {};
  }
  blob.Shorten(length);
  return blob;
}

// Between the armor's lines; empty after a report.
SecretBytes PemOf(std::span<const BYTE> der, std::string_view begin, std::string_view end) {
  constexpr DWORD kBase64Lines = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCR;
  DWORD characters = 0;
  if (CryptBinaryToStringA(der.data(), static_cast<DWORD>(der.size()), kBase64Lines, nullptr,
                           &characters) == FALSE) {
    ReportError(kCannotEncode, GetLastError());
    return {};
  }
  // The base64 goes straight to its place, with room for its null.
  SecretBytes pem(begin.size() + characters + end.size());
  std::copy(begin.begin(), begin.end(), pem.data());
  auto* text = reinterpret_cast<char*>(pem.data() + begin.size());
  if (CryptBinaryToStringA(der.data(), static_cast<DWORD>(der.size()), kBase64Lines, text,
                           &characters) == FALSE) {
    ReportError(kCannotEncode, GetLastError());
    return {};
  }
  std::copy(end.begin(), end.end(), pem.data() + begin.size() + characters);
  pem.Shorten(begin.size() + characters + end.size());
  return pem;
}

// Empty after a report.
SecretBytes PrivateKeyInfoOfPair(const SecretBytes& blob) {
  RsaBlobFields fields;
  if (!ReadRsaBlob(blob.span(), PRIVATEKEYBLOB, fields)) {
    ReportError(kCannotEncode, static_cast<DWORD>(NTE_BAD_DATA));
    return {};
  }
  return PrivateKeyInfo(fields);
}

// Plain, or under the passphrase's bytes; empty after a report.
SecretBytes PemOfPair(const SecretBytes& blob, const SecretBytes* passphrase) {
  const SecretBytes der = PrivateKeyInfoOfPair(blob);
  if (der.size() == 0) {
    return {};
  }
  if (passphrase == nullptr) {
    return PemOf(der.span(), PemArmor::kPrivateKeyBegin, PemArmor::kPrivateKeyEnd);
  }
  std::vector<BYTE> encrypted;
  NTSTATUS status = STATUS_SUCCESS;
  if (!EncipherPrivateKey(der.span(), passphrase->span(), kBackupIterations, encrypted, status)) {
    ReportError(kCannotEncrypt, static_cast<DWORD>(status));
    return {};
  }
  return PemOf(encrypted, PemArmor::kEncryptedPrivateKeyBegin, PemArmor::kEncryptedPrivateKeyEnd);
}

int WritePem(const std::u16string& file, const SecretBytes& pem) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  const PrivateFileOpening opening = CreatePrivateFile(file, handle);
  if (opening == PrivateFileOpening::kExists) {
    WriteFilled(ConsoleStream::Error, FillText(kExists, file));
    return kExitRefused;
  }
  if (opening == PrivateFileOpening::kNotDisk) {
    WriteFilled(ConsoleStream::Error, FillText(kNotDisk, file));
    return kExitRefused;
  }
  if (opening == PrivateFileOpening::kFailed) {
    return kExitFailed;
  }
  // One write, so that no layer below holds part of the key back.
  DWORD written = 0;
  const bool wrote =
      WriteFile(handle, pem.data(), static_cast<DWORD>(pem.size()), &written, nullptr) != FALSE &&
      written == pem.size() && FlushToStableStorage(handle) != FALSE;
  DWORD code = wrote ? ERROR_SUCCESS : GetLastError();
  if (CloseHandle(handle) == FALSE && code == ERROR_SUCCESS) {
    code = GetLastError();
  }
  if (!wrote || code != ERROR_SUCCESS) {
    ReportError(FillText(kCannotWrite, file), code);
    return kExitFailed;
  }
  return kExitSuccess;
}

// One write, flushed when it is a file on disk; the handle stays the process's.
int WritePemToStandardOutput(const std::u16string& file, const SecretBytes& pem) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written = 0;
  if (WriteFile(output, pem.data(), static_cast<DWORD>(pem.size()), &written, nullptr) == FALSE ||
      written != pem.size() || FlushToStableStorage(output) == FALSE) {
    ReportError(FillText(kCannotWrite, file), GetLastError());
    return kExitFailed;
  }
  return kExitSuccess;
}

// Standard output, or a name that is not there; an exit status after a refusal.
int CheckDestination(const std::u16string& file, bool& to_standard_output) {
  if (RefuseDeviceName(file)) {
    return kExitRefused;
  }
  to_standard_output = IsStandardOutput(file);
  if (!to_standard_output && NameExists(file)) {
    WriteFilled(ConsoleStream::Error, FillText(kExists, file));
    return kExitRefused;
  }
  return kExitSuccess;
}

int ExportTo(const std::u16string& file, bool to_standard_output, const SecretBytes* passphrase) {
  ProviderHandle provider;
  KeyHandle pair;
  if (!OpenExistingPair(provider, pair)) {
    return kExitFailed;
  }
  const SecretBytes blob = ExportedPair(pair);
  if (blob.size() == 0) {
    return kExitFailed;
  }
  const SecretBytes pem = PemOfPair(blob, passphrase);
  if (pem.size() == 0) {
    return kExitFailed;
  }
  const int status = to_standard_output ? WritePemToStandardOutput(file, pem) : WritePem(file, pem);
  if (status == kExitSuccess) {
    WriteFilled(to_standard_output ? ConsoleStream::Error : ConsoleStream::Output,
                FillText(kWritten, file));
    WriteFilled(ConsoleStream::Error,
                FillText(passphrase == nullptr ? kWarning : kEncryptedNote, file));
  }
  return status;
}

}  // namespace

int ExportPair(const std::u16string& file, ExportForm form) {
  bool to_standard_output = false;
  if (const int status = CheckDestination(file, to_standard_output); status != kExitSuccess) {
    return status;
  }
  if (form == ExportForm::kUnencrypted) {
    return ExportTo(file, to_standard_output, nullptr);
  }
  const Passphrase passphrase = TakePassphrase(kNothingWritten, Asking::kTwiceOnATerminal);
  if (passphrase.outcome == ChannelOutcome::kNone) {
    WriteConsoleText(ConsoleStream::Error, kNeedsPassphrase);
  }
  if (passphrase.outcome != ChannelOutcome::kTaken) {
    return kExitRefused;
  }
  return ExportTo(file, to_standard_output, &passphrase.bytes);
}
