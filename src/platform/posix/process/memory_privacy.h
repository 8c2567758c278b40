// The process's memory, where the password and keys are held, kept to the process.
#pragma once

// Not dumpable, as OpenSSH's agent: no core file, no reading or tracing by the same user.
void KeepMemoryPrivate();
