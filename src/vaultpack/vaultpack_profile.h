// vaultpack's profile for the front end.
#pragma once

#include "tool_profile.h"

extern const ToolProfile kVaultpackProfile;
