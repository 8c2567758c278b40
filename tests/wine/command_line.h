// The command line of a program that the Wine helpers start, as the C
// runtime splits it again.
#pragma once

#include <string>

// One argument quoted for the command line as the C runtime splits it.
inline std::wstring QuotedArgument(const wchar_t* argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t* at = argument; *at != L'\0'; ++at) {
    if (*at == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(*at == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(*at);
  }
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

// The program and its arguments as one command line.
inline std::wstring CommandLine(int argc, wchar_t** argv, int first) {
  std::wstring line;
  for (int index = first; index < argc; ++index) {
    if (index > first) {
      line.push_back(L' ');
    }
    line += QuotedArgument(argv[index]);
  }
  return line;
}
