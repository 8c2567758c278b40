// The steps both routines share: progress lines, failure reports, opens and releases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "routine_outcome.h"
#include "steps/container_acquisition.h"
#include "steps/file_request.h"

// An empty line writes nothing.
void PrintProgress(ConsoleStream lines, std::u16string_view line);
void PrintProgress(ConsoleStream lines, std::u16string_view format, std::u16string_view name);
void PrintProgress(ConsoleStream lines, std::u16string_view format, std::uint64_t number);

// Reports a failed step with the thread's last error; returns whether it succeeded.
bool CheckStep(BOOL succeeded, std::u16string_view failure_message);

// Reports the step with the code, which becomes the last error too; always false.
bool FailStep(std::u16string_view failure_message, DWORD code);

// A release that succeeds may clear the last error (Wine's does): the failing step's code stays.
void KeepFailureCode(DWORD failing_step_code);

// The steps, then the state's one clean-up, Release (false when the destination could not be
// closed), whatever the steps did.
template <typename State, typename Steps>
RoutineOutcome RunRoutine(State& state, const Steps& steps) {
  const RoutineOutcome ran = steps(state);
  const DWORD failing_step_code = GetLastError();
  const bool released = state.Release();
  if (ran != RoutineOutcome::kSucceeded) {
    KeepFailureCode(failing_step_code);
    return ran;
  }
  return SucceededOrFailed(released);
}

// Null after the step's report with E_OUTOFMEMORY.
BYTE* AllocateBuffer(std::size_t size, std::u16string_view failure_message);

// What both routines hold, each starting not held, and where their lines go.
struct RoutineResources {
  explicit RoutineResources(ConsoleStream run_lines) : lines(run_lines) {}

  ConsoleStream lines;
  HeldSource source;
  HANDLE destination = INVALID_HANDLE_VALUE;
  HCRYPTPROV provider = 0;
  HCRYPTKEY key = 0;
  HCRYPTHASH hash = 0;  // password mode only
  BYTE* buffer = nullptr;
};

struct SourceTexts {
  std::u16string_view opened;  // "%s" takes the name
  std::u16string_view open_failed;
};

// Steps 1 to 3 of both tools: the source (or the stream the front end opened), the destination
// and the provider for the use.
RoutineOutcome OpenFilesAndAcquireProvider(const FileRequest& request, const SourceTexts& texts,
                                           ContainerUse use, RoutineResources& held);

// Made when missing, never truncated; one that another run filled meanwhile is left untouched
// (ERROR_FILE_EXISTS), one planted or a device is refused (kRefused).
RoutineOutcome OpenDestination(const std::u16string& name, bool is_output, RoutineResources& held);

// A container made on the way has no line of its own.
bool AcquireProvider(RoutineResources& held, ContainerUse use);

// Cleared first: it may have held plaintext.
void ReleaseBuffer(BYTE*& buffer, std::size_t size);

// A source: the result is not checked.
void CloseFile(HANDLE& file);

// A failed close may have lost data: reported with the write-failure text, false.
bool CloseDestination(HANDLE& file, std::u16string_view write_failure_message);

// The release steps: each reports its failure and counts as released either way.
void DestroyHash(HCRYPTHASH& hash);
void DestroyKey(HCRYPTKEY& key, std::u16string_view failure_message);
void ReleaseProvider(HCRYPTPROV& provider);

// The last of both clean-ups, in their order: the hash, the key and the provider.
void ReleaseCryptObjects(HCRYPTHASH& hash, HCRYPTKEY& key, HCRYPTPROV& provider);
