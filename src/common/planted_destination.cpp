#include "planted_destination.h"

#include "console_lines.h"
#include "platform/file_names.h"

namespace {

constexpr std::u16string_view kPlantedFile =
    u"The file %s belongs to another user, in a folder where everyone may make names: it is left "
    u"as it is and nothing is written.\n";
constexpr std::u16string_view kPlantedFifo =
    u"The name %s is another user's FIFO, in a folder where everyone may make names: nothing is "
    u"written into it.\n";
constexpr std::u16string_view kPlantedLink =
    u"The name %s is another user's symbolic link, in a folder where everyone may make names: it "
    u"is not followed and nothing is written.\n";

bool Refuse(const std::u16string& name) {
  std::u16string_view text;
  switch (FindPlantedName(name)) {
    case PlantedName::kNone:
      return false;
    case PlantedName::kFile:
      text = kPlantedFile;
      break;
    case PlantedName::kFifo:
      text = kPlantedFifo;
      break;
    case PlantedName::kLink:
      text = kPlantedLink;
      break;
  }
  WriteFilled(ConsoleStream::Error, FillText(text, name));
  return true;
}

}  // namespace

bool RefusePlantedName(const std::u16string& name) { return Refuse(name); }

bool RefusePlantedAfterOpen(const std::u16string& name, DWORD code) {
  // The platform refuses such a name as access denied, as the kernel does.
  return code == ERROR_ACCESS_DENIED && Refuse(name);
}
