// The tools' entry point behind the platform's own: each tool defines
// ToolMain, which receives the arguments after the program name as UTF-16.
#pragma once

#include <string>
#include <vector>

int ToolMain(const std::vector<std::u16string>& arguments);

// Whether the program's third argument is a password, which the entry
// point hides from other processes as early as it can run code. Each
// program defines it.
extern const bool kTakesPasswordArgument;

// Called instead of ToolMain when the arguments cannot even be taken in for
// want of memory: reports the failure and returns the exit status.
int ToolOutOfMemory();
