// The names that Windows turns into a device wherever they stand: a last
// part of a path that is NUL, CON, PRN, AUX, COM1 to COM9, LPT1 to LPT9
// (with the superscript digits ¹, ² and ³ as well), CONIN$ or CONOUT$, in
// any case, whatever follows its first dot or colon, and with spaces before
// that. The rule is pure text: whether it applies is the platform's
// (platform/file_names.h).
#pragma once

#include <string_view>

// The device the path's last part stands for ("NUL", "COM9", "CONOUT$"),
// in upper case with the digit as given; empty when it stands for none.
// A path in the device namespace itself (IsDevicePath) and a UNC path are
// taken as they are, so neither stands for a reserved device.
std::u16string_view ReservedDeviceName(std::u16string_view path);

// Whether the path is in the platform's device namespace, where names are
// taken literally and nothing is turned into a device on the way:
// "\\.\NUL", "\\?\C:\...", "\??\..." (either slash for the first two).
bool IsDevicePath(std::u16string_view path);
