// Destinations that another user may have planted where a run is to write
// (a FIFO that they read, a link to a place of their choosing, an empty
// file of theirs, in a folder such as /tmp): refused by the guard before
// anything is opened, with a line on standard error that names the file
// and says why, and the name left as it is. Where one is planted between
// the guard and the routine's open, the open refuses it (the platform
// layer keeps the same rule) and the routine's destination step refuses it
// the same way.
#pragma once

#include <string>

#include "platform/platform.h"

// Refuses a destination that the platform finds planted
// (FindPlantedName). True when refused.
bool RefusePlantedName(const std::u16string& name);

// After the destination's open failed with the code: refuses the name as
// the guard does when the failure was the rule of planted names. True
// when refused.
bool RefusePlantedAfterOpen(const std::u16string& name, DWORD code);

// Whether this run's destination was refused at the routine's open, which
// is a refusal for the front end's exit status, not a failure.
bool DestinationRefusedAsPlanted();
