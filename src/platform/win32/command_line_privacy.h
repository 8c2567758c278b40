// The password kept out of the command line that Windows shows any process of the same user.
#pragma once

// Blanks the third argument on in GetCommandLineW/A, the process parameters and the C runtime.
void HidePasswordFromOtherProcesses(int argc, wchar_t** argv);
