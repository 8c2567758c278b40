// A regular file's permission bits as its copy's mode; open(2) takes the umask off.
#include <sys/stat.h>

#include <new>

#include "files/file_object.h"
#include "platform/copy_access.h"
#include "process/security_descriptor.h"
#include "system/local_memory.h"

PSECURITY_DESCRIPTOR CopyAccessOf(HANDLE source) {
  const FileObject* file = FileFromHandle(source);
  struct stat status {};
  if (file == nullptr || fstat(file->descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    return nullptr;
  }
  void* memory = NewLocalMemory(sizeof(DescriptorObject));
  if (memory == nullptr) {
    return nullptr;
  }
  auto* descriptor = new (memory) DescriptorObject;
  descriptor->has_dacl = true;
  descriptor->mode = status.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
  return descriptor;
}
