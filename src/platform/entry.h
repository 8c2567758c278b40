// The tools' entry point behind the platform's: ToolMain gets the arguments as UTF-16.
#pragma once

#include <string>
#include <vector>

int ToolMain(const std::vector<std::u16string>& arguments);

// Whether the third argument is a password, to hide from other processes as early as can be.
extern const bool kTakesPasswordArgument;

// Instead of ToolMain when the arguments cannot be taken in for want of memory.
int ToolOutOfMemory();
