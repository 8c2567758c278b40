// The tools' entry point behind the platform's: ToolMain gets the arguments as UTF-16.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "text/password_bytes.h"

int ToolMain(const std::vector<std::u16string>& arguments);

// Whether the third argument is a password, to hide from other processes as early as can be.
extern const bool kTakesPasswordArgument;

// Instead of ToolMain when the arguments cannot be taken in for want of memory.
int ToolOutOfMemory();

// The password is the third argument: argv[kPasswordInArgv], ToolMain's arguments[kPasswordAt].
inline constexpr int kPasswordInArgv = 3;
inline constexpr std::size_t kPasswordAt = kPasswordInArgv - 1;

// Clears the password among the arguments, for a program that takes one.
inline void ClearPasswordArgument(std::vector<std::u16string>& arguments) {
  if (kTakesPasswordArgument && arguments.size() > kPasswordAt) {
    ClearPassword(arguments[kPasswordAt]);
  }
}
