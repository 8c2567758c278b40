// SetKernelObjectSecurity on a file handle: what a descriptor made here
// says, as the file's owner and mode.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "error_codes.h"
#include "file_object.h"
#include "posix_api.h"
#include "security_descriptor.h"

// Only a regular file's owner and mode can be set: the owner becomes the
// process's user (which only a privileged process can give itself), then
// the mode becomes the DACL's.
BOOL SetKernelObjectSecurity(HANDLE object, SECURITY_INFORMATION information,
                             PSECURITY_DESCRIPTOR descriptor) {
  FileObject* file = FileFromHandle(object);
  if (file == nullptr) {
    return FailWith(ERROR_INVALID_HANDLE);
  }
  const DescriptorObject* parsed = DescriptorFrom(descriptor);
  const bool sets_owner = (information & OWNER_SECURITY_INFORMATION) != 0;
  const bool sets_dacl = (information & DACL_SECURITY_INFORMATION) != 0;
  if (parsed == nullptr || (sets_owner && !parsed->names_owner) ||
      (sets_dacl && !parsed->has_dacl) ||
      (information & ~(OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                       PROTECTED_DACL_SECURITY_INFORMATION)) != 0) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  struct stat status {};
  if (fstat(file->descriptor, &status) != 0) {
    return FailWithErrno(errno);
  }
  if (!S_ISREG(status.st_mode)) {
    return FailWith(ERROR_NOT_SUPPORTED);
  }
  if (sets_owner && status.st_uid != geteuid() &&
      fchown(file->descriptor, geteuid(), static_cast<gid_t>(-1)) != 0) {
    return FailWithErrno(errno);
  }
  if (sets_dacl && fchmod(file->descriptor, parsed->mode) != 0) {
    return FailWithErrno(errno);
  }
  return TRUE;
}
