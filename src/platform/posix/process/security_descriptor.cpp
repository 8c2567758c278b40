// ConvertStringSecurityDescriptorToSecurityDescriptorW for the descriptors a mode can carry.
#include "process/security_descriptor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "process/process_user.h"
#include "system/error_codes.h"
#include "system/local_memory.h"
#include "system/out_of_memory.h"
#include "text/utf_text.h"

namespace {

constexpr mode_t kDefaultCreationMode = 0666;

// Rights no mode bit carries (delete, the descriptor, ownership) are taken beside read, write, run.
std::optional<mode_t> ModeOfRights(std::string_view rights) {
  if (rights.empty() || rights.size() % 2 != 0) {
    return std::nullopt;
  }
  mode_t mode = 0;
  for (std::size_t at = 0; at < rights.size(); at += 2) {
    const std::string_view right = rights.substr(at, 2);
    if (right == "FA" || right == "GA") {
      mode |= S_IRUSR | S_IWUSR | S_IXUSR;
    } else if (right == "FR" || right == "GR") {
      mode |= S_IRUSR;
    } else if (right == "FW" || right == "GW") {
      mode |= S_IWUSR;
    } else if (right == "FX" || right == "GX") {
      mode |= S_IXUSR;
    } else if (right != "SD" && right != "RC" && right != "WD" && right != "WO") {
      return std::nullopt;
    }
  }
  return mode;
}

bool IsProcessUser(std::string_view sid) {
  const std::optional<uid_t> user = UserOfSidText(sid);
  return user.has_value() && *user == geteuid();
}

// Reads "A;;<rights>;;;<sid>", an entry that allows the process's user.
bool TakeAllowEntry(std::string_view entry, DescriptorObject& descriptor) {
  constexpr std::string_view kAllow = "A;;";
  constexpr std::string_view kBeforeSid = ";;;";
  if (!entry.starts_with(kAllow)) {
    return false;
  }
  entry.remove_prefix(kAllow.size());
  const std::size_t rights_end = entry.find(kBeforeSid);
  if (rights_end == std::string_view::npos) {
    return false;
  }
  const std::optional<mode_t> mode = ModeOfRights(entry.substr(0, rights_end));
  if (!mode.has_value() || !IsProcessUser(entry.substr(rights_end + kBeforeSid.size()))) {
    return false;
  }
  descriptor.mode |= *mode;
  return true;
}

// "[O:<sid>]D:P(<entry>)...": the owner, if named, the process's user; a protected DACL for them.
bool ParseDescriptor(std::string_view text, DescriptorObject& descriptor) {
  if (text.starts_with("O:")) {
    const std::size_t dacl = text.find("D:");
    if (dacl == std::string_view::npos || !IsProcessUser(text.substr(2, dacl - 2))) {
      return false;
    }
    descriptor.names_owner = true;
    text.remove_prefix(dacl);
  }
  if (!text.starts_with("D:P")) {
    return false;
  }
  text.remove_prefix(3);
  descriptor.has_dacl = true;
  while (!text.empty()) {
    const std::size_t end = text.find(')');
    if (text[0] != '(' || end == std::string_view::npos ||
        !TakeAllowEntry(text.substr(1, end - 1), descriptor)) {
      return false;
    }
    text.remove_prefix(end + 1);
  }
  return true;
}

BOOL ConvertDescriptor(LPCWSTR text, DWORD revision, PSECURITY_DESCRIPTOR* descriptor,
                       ULONG* size) {
  if (text == nullptr || descriptor == nullptr) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  *descriptor = nullptr;
  if (revision != SDDL_REVISION_1) {
    return FailWith(ERROR_UNKNOWN_REVISION);
  }
  DescriptorObject parsed;
  if (!ParseDescriptor(EncodeUtf8Lossless(text), parsed)) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  void* memory = NewLocalMemory(sizeof(DescriptorObject));
  if (memory == nullptr) {
    return FailWith(ERROR_NOT_ENOUGH_MEMORY);
  }
  *descriptor = new (memory) DescriptorObject(parsed);
  if (size != nullptr) {
    *size = sizeof(DescriptorObject);
  }
  return TRUE;
}

}  // namespace

const DescriptorObject* DescriptorFrom(const void* descriptor) {
  if (descriptor == nullptr) {
    return nullptr;
  }
  const auto* object = static_cast<const DescriptorObject*>(descriptor);
  return object->tag == DescriptorObject::kTag ? object : nullptr;
}

bool CreationModeOf(const SECURITY_ATTRIBUTES* security, mode_t& mode) {
  if (security == nullptr || security->lpSecurityDescriptor == nullptr) {
    mode = kDefaultCreationMode;
    return true;
  }
  const DescriptorObject* descriptor = DescriptorFrom(security->lpSecurityDescriptor);
  if (descriptor == nullptr) {
    return false;
  }
  mode = descriptor->has_dacl ? descriptor->mode : kDefaultCreationMode;
  return true;
}

BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR text, DWORD revision,
                                                          PSECURITY_DESCRIPTOR* descriptor,
                                                          ULONG* size) {
  return FailingWhenMemoryRunsOut(
      [&] { return ConvertDescriptor(text, revision, descriptor, size); });
}
