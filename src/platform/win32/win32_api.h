// On Windows the seam is the platform itself.
#pragma once

#include <windows.h>
#include <wincrypt.h>
