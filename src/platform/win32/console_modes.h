// The console's modes as the program found them, for a stop that ends the
// program while it has them changed.
#pragma once

#include "platform/platform.h"

// Gives the console back the modes the program changed (the input's,
// during the key wait). Safe on a console control handler's thread.
void RestoreConsoleModes();

// Changes the console input's mode for a while (the key wait, a password
// typed without echo): the bits off are cleared and the bits on set. The
// mode from before is noted for a stop, and returned.
DWORD ChangeInputMode(HANDLE input, DWORD bits_off, DWORD bits_on);

// Gives the input the mode from before the change back.
void GiveBackInputMode(HANDLE input, DWORD before);
