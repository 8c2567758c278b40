// The console's modes as the program found them, for a stop that ends the
// program while it has them changed.
#pragma once

// Gives the console back the modes the program changed (the input's,
// during the key wait). Safe on a console control handler's thread.
void RestoreConsoleModes();
