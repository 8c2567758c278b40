// Keeps the process's memory, where the password and keys are held while a
// run lasts, to the process itself.
#pragma once

// Makes the process not dumpable, as OpenSSH's agent does: no core file is
// written when a signal ends it, and other processes of the same user can
// neither read its memory through /proc nor attach to it. Called first
// thing at start-up.
void KeepMemoryPrivate();
