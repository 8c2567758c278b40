// The console's modes as the program found them, for a stop that ends it while they are changed.
#pragma once

#include "platform/platform.h"

// Safe on a console control handler's thread.
void RestoreConsoleModes();

// Returns the mode from before, which a stop gives back too.
DWORD ChangeInputMode(HANDLE input, DWORD bits_off, DWORD bits_on);

void GiveBackInputMode(HANDLE input, DWORD before);
