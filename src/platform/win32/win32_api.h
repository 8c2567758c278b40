// On Windows the seam is the platform itself.
#pragma once

#include <windows.h>
// wincrypt.h and sddl.h need the types of windows.h.
#include <sddl.h>
#include <wincrypt.h>
