// The standard descriptors a caller may have closed.
#pragma once

// On /dev/null, first thing: a file opened later must never take 1 or 2 and get the lines.
void OpenMissingStandardDescriptors();
