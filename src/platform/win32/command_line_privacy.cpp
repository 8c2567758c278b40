#include "platform/win32/command_line_privacy.h"

#include <stdlib.h>
#include <windows.h>
#include <winternl.h>
// After stdlib.h, which gives it the C runtime's declarations.
#include <corecrt_startup.h>

#include <string>

#include "platform/entry.h"

namespace {

template <typename Character>
bool IsBlank(Character character) {
  return character == ' ' || character == '\t';
}

// Where argument `wanted` (0 the program) starts as the C runtime splits a line (blanks outside
// quotes; a quote after an odd run of backslashes is a quote); the line's length when it has fewer.
template <typename Character>
std::size_t ArgumentStart(const Character* line, int wanted) {
  std::size_t at = 0;
  bool quoted = false;
  while (line[at] != 0 && (quoted || !IsBlank(line[at]))) {
    quoted = line[at] == '"' ? !quoted : quoted;
    ++at;
  }
  for (int argument = 1;; ++argument) {
    while (IsBlank(line[at])) {
      ++at;
    }
    if (argument == wanted || line[at] == 0) {
      return at;
    }
    quoted = false;
    while (line[at] != 0 && (quoted || !IsBlank(line[at]))) {
      std::size_t backslashes = 0;
      while (line[at] == '\\') {
        ++backslashes;
        ++at;
      }
      if (line[at] == '"') {
        if (backslashes % 2 == 0) {
          if (quoted && line[at + 1] == '"') {
            ++at;
          } else {
            quoted = !quoted;
          }
        }
        ++at;
      } else if (backslashes == 0 && line[at] != 0) {
        ++at;
      }
    }
  }
}

// With the blanks before it; returns the line's new length.
template <typename Character>
std::size_t BlankFromPassword(Character* line) {
  if (line == nullptr) {
    return 0;
  }
  std::size_t start = ArgumentStart(line, kPasswordInArgv);
  while (start > 0 && IsBlank(line[start - 1])) {
    --start;
  }
  for (std::size_t at = start; line[at] != 0; ++at) {
    line[at] = 0;
  }
  return start;
}

template <typename Character>
void BlankArgument(Character** arguments, int argc) {
  if (arguments != nullptr && argc > kPasswordInArgv && arguments[kPasswordInArgv] != nullptr) {
    Character* argument = arguments[kPasswordInArgv];
    SecureZeroMemory(argument, sizeof(Character) * std::char_traits<Character>::length(argument));
  }
}

// GCC takes the read of the thread's block through the gs segment for an access out of bounds.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
UNICODE_STRING& CommandLineParameter() {
  return NtCurrentTeb()->ProcessEnvironmentBlock->ProcessParameters->CommandLine;
}
#pragma GCC diagnostic pop

}  // namespace

void HidePasswordFromOtherProcesses(int argc, wchar_t** argv) {
  if (argc <= kPasswordInArgv) {
    return;
  }
  // The process parameters, which others read, and GetCommandLineW's buffer, normally theirs.
  UNICODE_STRING& parameters = CommandLineParameter();
  wchar_t* command_line = GetCommandLineW();
  if (parameters.Buffer != nullptr && parameters.Buffer != command_line) {
    BlankFromPassword(parameters.Buffer);
  }
  const std::size_t kept = BlankFromPassword(command_line);
  if (parameters.Buffer == command_line) {
    parameters.Length = static_cast<USHORT>(kept * sizeof(wchar_t));
  }
  BlankFromPassword(GetCommandLineA());
  // The C runtime's copies, and the one its start-up code made for wmain.
  BlankFromPassword(*__p__wcmdln());
  BlankFromPassword(*__p__acmdln());
  BlankArgument(__wargv, argc);
  BlankArgument(__argv, argc);
  BlankArgument(argv, argc);
}
