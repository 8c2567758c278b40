// The I/O thread of a file handle: started with every signal blocked, so
// that signals reach the caller's thread and none can end the program from
// inside a system call of the I/O thread, and on a small stack of its own,
// since it only moves bytes.
#pragma once

#include <pthread.h>

// The names the I/O threads go by.
inline constexpr const char* kWriterThreadName = "vaultpack-write";
inline constexpr const char* kReaderThreadName = "vaultpack-read";

// Starts body(argument) on a thread of its own, named as ps -L and top -H
// show it (at most 15 bytes) before this returns. False when the system
// gives no thread (a limit on processes or on address space): the caller
// then does the work itself.
bool StartIoThread(pthread_t& thread, const char* name, void* (*body)(void*),
                   void* argument) noexcept;

// Waits for the thread to end.
void JoinIoThread(pthread_t thread) noexcept;
