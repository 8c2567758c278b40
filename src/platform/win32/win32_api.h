// On Windows the seam is the platform itself.
#pragma once

#include <windows.h>
// wincrypt.h and sddl.h need the types of windows.h.
#include <sddl.h>
#include <wincrypt.h>
// CNG, for the passphrase of a pair's backup.
#include <bcrypt.h>

// ntstatus.h, which holds it, clashes with windows.h.
#ifndef STATUS_SUCCESS
#define STATUS_SUCCESS static_cast<NTSTATUS>(0)
#endif
