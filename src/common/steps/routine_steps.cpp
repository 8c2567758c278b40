#include "steps/routine_steps.h"

#include <cstdlib>

#include "console_lines.h"
#include "device_destination.h"
#include "planted_destination.h"
#include "platform/copy_access.h"
#include "report_error.h"
#include "standard_streams.h"

void PrintProgress(std::u16string_view line) {
  if (!line.empty()) {
    WriteConsoleText(ConsoleStream::Output, line);
  }
}

void PrintProgress(std::u16string_view format, std::u16string_view name) {
  WriteFilled(ConsoleStream::Output, FillText(format, name));
}

void PrintProgress(std::u16string_view format, std::uint64_t number) {
  const NumberDigits digits(number, 10);
  WriteFilled(ConsoleStream::Output, FillDecimal(format, digits));
}

bool CheckStep(BOOL succeeded, std::u16string_view failure_message) {
  if (succeeded == FALSE) {
    ReportError(failure_message, GetLastError());
    return false;
  }
  return true;
}

bool FailStep(std::u16string_view failure_message, DWORD code) {
  SetLastError(code);
  ReportError(failure_message, code);
  return false;
}

void KeepFailureCode(DWORD failing_step_code) {
  if (GetLastError() == ERROR_SUCCESS) {
    SetLastError(failing_step_code);
  }
}

BYTE* AllocateBuffer(std::size_t size, std::u16string_view failure_message) {
  // malloc(0) may give null, which would read as a failure.
  auto* buffer = static_cast<BYTE*>(std::malloc(size == 0 ? 1 : size));
  if (buffer == nullptr) {
    FailStep(failure_message, static_cast<DWORD>(E_OUTOFMEMORY));
  }
  return buffer;
}

bool OpenFilesAndAcquireProvider(const std::u16string& source, const std::u16string& destination,
                                 const SourceTexts& texts, const FoundFiles& found,
                                 ContainerUse use, HeldByRoutine& held) {
  // A stream was opened by the front end's guard, which read its first
  // piece: it is not opened again.
  if (!found.source.HandOver(held.source)) {
    held.source.handle = CreateFileW(AsPlatformText(source), FILE_READ_DATA, FILE_SHARE_READ,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!CheckStep(held.source.handle != INVALID_HANDLE_VALUE, texts.open_failed)) {
      return false;
    }
    NoteSourceTimes(held.source);
  }
  PrintProgress(texts.opened, source);
  return OpenDestination(destination, found.destination_is_output, held.source.handle,
                         held.destination) &&
         AcquireProvider(held.provider, use);
}

namespace {

// The destination by its name, made (when it is not there) with the
// access that its source gives a copy.
HANDLE OpenNamedDestination(const std::u16string& name, HANDLE source) {
  PSECURITY_DESCRIPTOR access = CopyAccessOf(source);
  SECURITY_ATTRIBUTES security = {sizeof(SECURITY_ATTRIBUTES), access, FALSE};
  HANDLE file = CreateFileW(AsPlatformText(name), FILE_WRITE_DATA, FILE_SHARE_READ,
                            access != nullptr ? &security : nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  const DWORD code = GetLastError();
  LocalFree(access);
  SetLastError(code);
  return file;
}

}  // namespace

bool OpenDestination(const std::u16string& name, bool is_output, HANDLE source, HANDLE& file) {
  constexpr std::u16string_view kFailure = u"Error opening destination file!\n";
  file =
      is_output ? DuplicateStandardHandle(STD_OUTPUT_HANDLE) : OpenNamedDestination(name, source);
  if (file == INVALID_HANDLE_VALUE && !is_output && RefusePlantedAfterOpen(name, GetLastError())) {
    return false;
  }
  if (!CheckStep(file != INVALID_HANDLE_VALUE, kFailure) || RefuseOpenedDevice(name, file)) {
    return false;
  }
  LARGE_INTEGER size{};
  if (!IsStream(file) && !CheckStep(GetFileSizeEx(file, &size), kFailure)) {
    return false;
  }
  if (size.QuadPart != 0) {
    CloseFile(file);
    return FailStep(kFailure, ERROR_FILE_EXISTS);
  }
  PrintProgress(u"The destination file, %s, is open. \n", name);
  return true;
}

bool AcquireProvider(HCRYPTPROV& provider, ContainerUse use) {
  const ContainerAcquisition acquired = AcquireDefaultContainer(provider, use);
  if (acquired.code != ERROR_SUCCESS) {
    return FailStep(u"Error during CryptAcquireContext!\n", acquired.code);
  }
  PrintProgress(u"A cryptographic provider has been acquired. \n");
  return true;
}

void ReleaseBuffer(BYTE*& buffer, std::size_t size) {
  if (buffer != nullptr) {
    SecureZeroMemory(buffer, size);
  }
  std::free(buffer);
  buffer = nullptr;
}

void CloseFile(HANDLE& file) {
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
  }
}

bool CloseDestination(HANDLE& file, std::u16string_view write_failure_message) {
  if (file == INVALID_HANDLE_VALUE) {
    return true;
  }
  const BOOL closed = CloseHandle(file);
  file = INVALID_HANDLE_VALUE;
  return CheckStep(closed, write_failure_message);
}

void DestroyHash(HCRYPTHASH& hash) {
  if (hash != 0) {
    CheckStep(CryptDestroyHash(hash), u"Error during CryptDestroyHash.\n");
    hash = 0;
  }
}

void DestroyKey(HCRYPTKEY& key, std::u16string_view failure_message) {
  if (key != 0) {
    CheckStep(CryptDestroyKey(key), failure_message);
    key = 0;
  }
}

void ReleaseProvider(HCRYPTPROV& provider) {
  if (provider != 0) {
    CheckStep(CryptReleaseContext(provider, 0), u"Error during CryptReleaseContext!\n");
    provider = 0;
  }
}

void ReleaseCryptObjects(HCRYPTHASH& hash, HCRYPTKEY& key, HCRYPTPROV& provider) {
  DestroyHash(hash);
  DestroyKey(key, u"Error during CryptDestroyKey!\n");
  ReleaseProvider(provider);
}
