#include "private_file.h"

#include <vector>

#include "key_container_steps.h"
#include "report_error.h"

namespace {

constexpr std::u16string_view kNoUser = u"The user this program runs as cannot be named.\n";
constexpr std::u16string_view kCannotOpen = u"The file %s cannot be opened for writing.\n";

// From its text form, freed when it goes.
class Descriptor {
 public:
  Descriptor() = default;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { LocalFree(descriptor_); }
  PSECURITY_DESCRIPTOR* Out() { return &descriptor_; }
  PSECURITY_DESCRIPTOR Get() const { return descriptor_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

bool UserSidText(std::u16string& text) {
  DWORD needed = 0;
  GetTokenInformation(GetCurrentProcessToken(), TokenUser, nullptr, 0, &needed);
  std::vector<BYTE> information(needed);
  LPWSTR sid_text = nullptr;
  if (needed == 0 ||
      GetTokenInformation(GetCurrentProcessToken(), TokenUser, information.data(), needed,
                          &needed) == FALSE ||
      ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(information.data())->User.Sid,
                             &sid_text) == FALSE) {
    return false;
  }
  text.assign(reinterpret_cast<const char16_t*>(sid_text));
  LocalFree(sid_text);
  return true;
}

// The user as owner, and a protected DACL that lets the user alone read, write and delete.
bool MakeUserAloneDescriptor(Descriptor& descriptor) {
  std::u16string sid;
  if (!UserSidText(sid)) {
    return false;
  }
  const std::u16string text = u"O:" + sid + u"D:P(A;;FRFWSD;;;" + sid + u")";
  return ConvertStringSecurityDescriptorToSecurityDescriptorW(AsPlatformText(text), SDDL_REVISION_1,
                                                              descriptor.Out(), nullptr) != FALSE;
}

constexpr DWORD kAccess = FILE_WRITE_DATA;

}  // namespace

PrivateFileOpening CreatePrivateFile(const std::u16string& name, HANDLE& file) {
  Descriptor descriptor;
  if (!MakeUserAloneDescriptor(descriptor)) {
    ReportError(kNoUser, GetLastError());
    return PrivateFileOpening::kFailed;
  }
  // With the creation itself, so that there is no moment in which anyone else could open it.
  SECURITY_ATTRIBUTES security = {sizeof(SECURITY_ATTRIBUTES), descriptor.Get(), FALSE};
  file = CreateFileW(AsPlatformText(name), kAccess, FILE_SHARE_READ, &security, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_EXISTS) {
      return PrivateFileOpening::kExists;
    }
    ReportError(FillText(kCannotOpen, name), code);
    return PrivateFileOpening::kFailed;
  }
  // A name the platform turns into a device opens one.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    return PrivateFileOpening::kNotDisk;
  }
  return PrivateFileOpening::kOpened;
}

bool NameExists(const std::u16string& name) {
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  return GetFileAttributesExW(AsPlatformText(name), GetFileExInfoStandard, &attributes) != FALSE;
}
