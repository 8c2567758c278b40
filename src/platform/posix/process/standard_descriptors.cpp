#include "process/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int kStandardDescriptors = 3;

bool IsClosed(int descriptor) { return fcntl(descriptor, F_GETFD) < 0 && errno == EBADF; }

// The lowest free descriptor is the closed one: the lower ones are open by then.
void TakeDescriptor(int descriptor) {
  int opened = open("/dev/null", O_RDWR | O_NOCTTY);
  if (opened < 0) {
    opened = open("/", O_PATH);
  }
  if (opened >= 0 && opened != descriptor) {
    dup2(opened, descriptor);
    close(opened);
  }
}

}  // namespace

void OpenMissingStandardDescriptors() {
  for (int descriptor = 0; descriptor < kStandardDescriptors; ++descriptor) {
    if (IsClosed(descriptor)) {
      TakeDescriptor(descriptor);
    }
  }
}
