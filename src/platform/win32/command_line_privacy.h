// Keeping the password out of the process's command line on Windows, where
// the platform gives it to any process of the same user (Task Manager, WMI,
// the process's parameters read from outside) for as long as the process
// runs.
#pragma once

// Blanks the third argument and those after it (which the tools ignore) in
// the command line that GetCommandLineW and GetCommandLineA return, in the
// process parameters that others read, and in the C runtime's copies of
// the command line and of the arguments, argv among them.
void HidePasswordFromOtherProcesses(int argc, wchar_t** argv);
