// The building blocks of the file routines: a step's progress line or its one
// failure report, and the release of each resource the routines hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "steps/container_acquisition.h"
#include "steps/found_files.h"

// Writes a progress line to standard output; an empty line writes nothing.
void PrintProgress(std::u16string_view line);

// Writes a progress line whose "%s" takes a file name.
void PrintProgress(std::u16string_view format, std::u16string_view name);

// Writes a progress line whose "%d" takes a number.
void PrintProgress(std::u16string_view format, std::uint64_t number);

// Reports a failed step with the thread's last-error code; returns whether
// the step succeeded.
bool CheckStep(BOOL succeeded, std::u16string_view failure_message);

// Reports a failed step with the given code, which also becomes the thread's
// last error; always returns false.
bool FailStep(std::u16string_view failure_message, DWORD code);

// After the clean-up of a failed run: a release that succeeds may clear the
// thread's last error on some platforms, and the run's report must still
// carry the failing step's code. A code that a failed release left stays.
void KeepFailureCode(DWORD failing_step_code);

// Runs a routine's steps over its state, which starts with nothing held,
// then the state's one clean-up, Release, whatever the steps did. True only
// when every step succeeded and the clean-up too (Release is false when
// the destination could not be closed). A failed run leaves its failing
// step's code as the thread's last error, unless a release that failed in
// the clean-up left a code of its own (KeepFailureCode).
template <typename State, typename Steps>
bool RunRoutine(State& state, const Steps& steps) {
  const bool ran = steps(state);
  const DWORD failing_step_code = GetLastError();
  const bool released = state.Release();
  if (!ran) {
    KeepFailureCode(failing_step_code);
  }
  return ran && released;
}

// Allocates a buffer of the given size, or reports the step's failure with
// E_OUTOFMEMORY and returns null.
BYTE* AllocateBuffer(std::size_t size, std::u16string_view failure_message);

// What both routines hold, each thing starting not held; each tool's state
// adds its own and releases all of it in its own order.
struct HeldByRoutine {
  HeldSource source;
  HANDLE destination = INVALID_HANDLE_VALUE;
  HCRYPTPROV provider = 0;
  HCRYPTKEY key = 0;
  HCRYPTHASH hash = 0;  // password mode only
  BYTE* buffer = nullptr;
};

// The texts of opening a tool's source.
struct SourceTexts {
  std::u16string_view opened;  // "%s" takes the name
  std::u16string_view open_failed;
};

// Steps 1 to 3 of both tools, each with its progress line or its report:
// opens the source for reading, readers sharing, or takes over the stream
// that the front end opened; opens the destination (OpenDestination);
// acquires the provider for the container's use (AcquireProvider).
bool OpenFilesAndAcquireProvider(const std::u16string& source, const std::u16string& destination,
                                 const SourceTexts& texts, const FoundFiles& found,
                                 ContainerUse use, HeldByRoutine& held);

// Opens the destination (step 2 of both tools): for writing, readers
// sharing, created when missing (with the access that the source gives a
// copy, CopyAccessOf) and never truncated, or, when it is the process's
// standard output, as a handle of that one's own; then prints its
// progress line. A destination that another run filled after the front
// end found it empty is closed again untouched and refused as
// ERROR_FILE_EXISTS: once open, no one else may write it, so nothing is
// ever written over (a pipe or a terminal holds nothing that could be).
// One that another user planted after the guard looked is refused by the
// open (RefusePlantedAfterOpen), one that the open shows to be a device is
// closed and refused (RefuseOpenedDevice).
bool OpenDestination(const std::u16string& name, bool is_output, HANDLE source, HANDLE& file);

// Acquires the provider (step 3 of both tools) for the use of the user's
// default key container, and prints its progress line; a container made
// on the way has no line of its own.
bool AcquireProvider(HCRYPTPROV& provider, ContainerUse use);

// Frees a buffer of the given size if one was allocated, and sets the
// pointer to null. Its bytes, which may be plaintext, are cleared first.
void ReleaseBuffer(BYTE*& buffer, std::size_t size);

// Closes a file handle if it was opened and clears it; the result is not
// checked (a source).
void CloseFile(HANDLE& file);

// Closes the destination if it was opened and clears it; a failed close
// means the data may not have reached the file, and is reported with the
// routine's write-failure text. Returns false only then.
bool CloseDestination(HANDLE& file, std::u16string_view write_failure_message);

// Destroys the hash if held, reporting a failure; the hash counts as
// released either way.
void DestroyHash(HCRYPTHASH& hash);

// Destroys the key if held, reporting a failure with the given text.
void DestroyKey(HCRYPTKEY& key, std::u16string_view failure_message);

// Releases the provider if acquired, reporting a failure.
void ReleaseProvider(HCRYPTPROV& provider);

// The last steps of both tools' clean-up, in their order: the hash, the key
// (reported as "Error during CryptDestroyKey!") and the provider.
void ReleaseCryptObjects(HCRYPTHASH& hash, HCRYPTKEY& key, HCRYPTPROV& provider);
