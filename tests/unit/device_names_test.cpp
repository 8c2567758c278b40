// The name rule of the destination guard: the device that Windows turns a
// name into, wherever the name stands and whatever follows it.
#include "device_names.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

struct NameCase {
  std::u16string_view name;
  std::u16string_view device;  // empty: a file
};

const NameCase kNameCases[] = {
    // Every reserved name, in any case.
    {u"NUL", u"NUL"},
    {u"nul", u"NUL"},
    {u"NuL", u"NUL"},
    {u"CON", u"CON"},
    {u"prn", u"PRN"},
    {u"Aux", u"AUX"},
    {u"COM1", u"COM1"},
    {u"com9", u"COM9"},
    {u"LPT1", u"LPT1"},
    {u"lpt9", u"LPT9"},
    {u"CONIN$", u"CONIN$"},
    {u"conout$", u"CONOUT$"},
    // The superscript digits count as digits.
    {u"COM\u00b9", u"COM\u00b9"},
    {u"com\u00b2.vp", u"COM\u00b2"},
    {u"LPT\u00b3", u"LPT\u00b3"},
    // Whatever follows the first dot or colon, and spaces before it.
    {u"nul.vp", u"NUL"},
    {u"nul.tar.gz", u"NUL"},
    {u"NUL.", u"NUL"},
    {u"nul..", u"NUL"},
    {u"nul. .", u"NUL"},
    {u"nul ", u"NUL"},
    {u"nul  .txt", u"NUL"},
    {u"nul:", u"NUL"},
    {u"nul:stream", u"NUL"},
    {u"nul.txt:stream:$DATA", u"NUL"},
    {u"con.vp", u"CON"},
    {u"COM9.vp", u"COM9"},
    {u"com9 .vp", u"COM9"},
    {u"conout$.txt", u"CONOUT$"},
    // In any folder, after either separator or a drive.
    {u"backup\\nul.vp", u"NUL"},
    {u"backup/nul.vp", u"NUL"},
    {u"C:\\Users\\me\\nul.vp", u"NUL"},
    {u"C:nul", u"NUL"},
    {u"..\\backup\\CONOUT$", u"CONOUT$"},
    {u"\\nul", u"NUL"},
    // Files: other names, a reserved name that is only a folder or only a
    // part of the name, a number out of range.
    {u"nulx", u""},
    {u"nul1.vp", u""},
    {u"xnul", u""},
    {u" nul", u""},
    {u"nul_backup.vp", u""},
    {u"nul\\file.vp", u""},
    {u"nul\\", u""},
    {u"COM0", u""},
    {u"LPT0.vp", u""},
    {u"COM10", u""},
    {u"COM", u""},
    {u"LPT", u""},
    {u"COM\u0663", u""},  // an Arabic-Indic digit three
    {u"CONIN", u""},
    {u"CONOUT", u""},
    {u"\uff2e\uff35\uff2c", u""},  // NUL in full-width letters
    {u"", u""},
    {u"C:", u""},
    {u".", u""},
    // Paths in the device namespace and on a server are taken as they are.
    {u"\\\\.\\NUL", u""},
    {u"//./nul", u""},
    {u"\\\\?\\C:\\backup\\nul.vp", u""},
    {u"\\??\\C:\\nul", u""},
    {u"\\\\server\\share\\nul.vp", u""},
};

class DeviceNames : public testing::TestWithParam<NameCase> {};

TEST_P(DeviceNames, DeviceOfTheName) {
  EXPECT_EQ(ReservedDeviceName(GetParam().name), GetParam().device);
}

INSTANTIATE_TEST_SUITE_P(Names, DeviceNames, testing::ValuesIn(kNameCases));

TEST(DevicePaths, OnlyTheDeviceNamespace) {
  for (const std::u16string_view path : {u"\\\\.\\NUL", u"//./NUL", u"\\/.\\COM1",
                                         u"\\\\?\\C:\\file", u"//?/C:/file", u"\\??\\C:\\file"}) {
    EXPECT_TRUE(IsDevicePath(path)) << std::string(path.begin(), path.end());
  }
  for (const std::u16string_view path :
       {u"NUL", u"C:\\nul", u"\\\\server\\share", u"\\\\.", u"\\\\..\\x", u"\\?\\x", u".\\nul"}) {
    EXPECT_FALSE(IsDevicePath(path)) << std::string(path.begin(), path.end());
  }
}

}  // namespace
