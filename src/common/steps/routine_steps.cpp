/*
 * Holds the building blocks of a file routine: reporting, opening and releasing. Opening runs from
 * source to destination to provider and stores each handle in the shared RoutineResources at once,
 * so a failure midway leaves the earlier ones for the clean-up. Most failures pass through
 * CheckStep, which reads the thread's last error, or FailStep, which is given a code. The release
 * functions reset what they release, so calling them again does nothing.
 */
#include "steps/routine_steps.h"

#include <cstdlib>

#include "console_lines.h"
#include "device_destination.h"
#include "planted_destination.h"
#include "platform/copy_access.h"
#include "report_error.h"
#include "standard_streams.h"

void PrintProgress(ConsoleStream lines, std::u16string_view line) {
  if (!line.empty()) {
    WriteConsoleText(lines, line);
  }
}

void PrintProgress(ConsoleStream lines, std::u16string_view format, std::u16string_view name) {
  WriteFilled(lines, FillText(format, name));
}

void PrintProgress(ConsoleStream lines, std::u16string_view format, std::uint64_t number) {
  const NumberDigits digits(number, 10);
  WriteFilled(lines, FillDecimal(format, digits));
}

// Call it directly after the step: another API call in between could replace the last error it
// reports.
bool CheckStep(BOOL succeeded, std::u16string_view failure_message) {
  if (succeeded == FALSE) {
    ReportError(failure_message, GetLastError());
    return false;
  }
  return true;
}

// For failures that come with a code of their own instead of a last error, such as a null from
// malloc or a destination that already holds bytes.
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

// The source comes first because a new destination takes its access from the open source handle; a
// source that cannot be opened also leaves no destination behind.
RoutineOutcome OpenFilesAndAcquireProvider(const FileRequest& request, const SourceTexts& texts,
                                           ContainerUse use, RoutineResources& held) {
  // Taking the stream moves its handle into held, which must close it from then on.
  if (std::optional<HeldSource> stream = request.found.source.TakeStream()) {
    held.source = *stream;
  } else {
    held.source.handle =
        CreateFileW(AsPlatformText(request.source), FILE_READ_DATA, FILE_SHARE_READ, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!CheckStep(held.source.handle != INVALID_HANDLE_VALUE, texts.open_failed)) {
      return RoutineOutcome::kFailed;
    }
    // Noted before the first read, so that a write during the run shows up against these times.
    NoteSourceTimes(held.source);
  }
  PrintProgress(held.lines, texts.opened, request.source);
  const RoutineOutcome opened =
      OpenDestination(request.destination, request.found.destination_is_output, held);
  if (opened != RoutineOutcome::kSucceeded) {
    return opened;
  }
  return SucceededOrFailed(AcquireProvider(held, use));
}

namespace {

// Made, when it is not there, with the access the source gives a copy.
HANDLE OpenNamedDestination(const std::u16string& name, HANDLE source) {
  PSECURITY_DESCRIPTOR access = CopyAccessOf(source);
  // Windows applies the descriptor only if this call creates the file; one that exists keeps its
  // own. FALSE keeps child processes from inheriting the handle.
  SECURITY_ATTRIBUTES security = {sizeof(SECURITY_ATTRIBUTES), access, FALSE};
  HANDLE file = CreateFileW(AsPlatformText(name), FILE_WRITE_DATA, FILE_SHARE_READ,
                            access != nullptr ? &security : nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // Saved across LocalFree, which may change the last error that the caller goes on to examine.
  const DWORD code = GetLastError();
  LocalFree(access);
  SetLastError(code);
  return file;
}

}  // namespace

RoutineOutcome OpenDestination(const std::u16string& name, bool is_output, RoutineResources& held) {
  constexpr std::u16string_view kFailure = u"Error opening destination file!\n";
  // A reference into held, so each early return below leaves an opened handle where the clean-up
  // closes it.
  HANDLE& file = held.destination;
  file = is_output ? DuplicateStandardHandle(STD_OUTPUT_HANDLE)
                   : OpenNamedDestination(name, held.source.handle);
  if (file == INVALID_HANDLE_VALUE && !is_output && RefusePlantedAfterOpen(name, GetLastError())) {
    return RoutineOutcome::kRefused;
  }
  if (!CheckStep(file != INVALID_HANDLE_VALUE, kFailure)) {
    return RoutineOutcome::kFailed;
  }
  if (RefuseOpenedDevice(name, file)) {
    return RoutineOutcome::kRefused;
  }
  // The size starts at 0, so a pipe or character device, which is not measured, passes the
  // emptiness test below. Standard output redirected to a file is measured like a named one.
  LARGE_INTEGER size{};
  if (!IsStream(file) && !CheckStep(GetFileSizeEx(file, &size), kFailure)) {
    return RoutineOutcome::kFailed;
  }
  if (size.QuadPart != 0) {
    // Closed before the report, so that closing cannot disturb the code FailStep sets. The handle
    // is then marked as not held, and the later clean-up passes over it.
    CloseFile(file);
    FailStep(kFailure, ERROR_FILE_EXISTS);
    return RoutineOutcome::kFailed;
  }
  PrintProgress(held.lines, u"The destination file, %s, is open. \n", name);
  return RoutineOutcome::kSucceeded;
}

bool AcquireProvider(RoutineResources& held, ContainerUse use) {
  // The result carries its own code, so the last error is not consulted here.
  const ContainerAcquisition acquired = AcquireDefaultContainer(held.provider, use);
  if (acquired.code != ERROR_SUCCESS) {
    return FailStep(u"Error during CryptAcquireContext!\n", acquired.code);
  }
  PrintProgress(held.lines, u"A cryptographic provider has been acquired. \n");
  return true;
}

// The size must be the one the buffer was allocated with, since that many bytes are overwritten.
// SecureZeroMemory is used because a plain memset just before free may be optimised away.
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
  // Marked as closed before the result is checked, so a failed close is not tried a second time.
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

// Hash and key belong to the provider's context, so they must be destroyed while it is still held.
void ReleaseCryptObjects(HCRYPTHASH& hash, HCRYPTKEY& key, HCRYPTPROV& provider) {
  DestroyHash(hash);
  DestroyKey(key, u"Error during CryptDestroyKey!\n");
  ReleaseProvider(provider);
}
