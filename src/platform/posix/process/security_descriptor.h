// Security descriptors on this back end. A file's access is its mode bits,
// so only what those can say is taken: an owner that is the process's own
// user, and a protected DACL whose entries all allow that user, which
// becomes the owner's permission bits with none for group and others. The
// file layer makes one more kind itself, the mode of a copy's source
// (platform/copy_access.h).
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "posix_api.h"

// What a descriptor made here holds.
struct DescriptorObject {
  static constexpr std::uint32_t kTag = 0x53454344;
  std::uint32_t tag = kTag;
  bool names_owner = false;  // the owner is the process's user
  bool has_dacl = false;
  mode_t mode = 0;  // the permission bits that the DACL allows
};

// The descriptor behind the platform's pointer; null for one this back
// end did not make.
const DescriptorObject* DescriptorFrom(const void* descriptor);

// The mode a file created with these security attributes gets: 0666
// (less the umask) without a descriptor, the descriptor's mode with one.
// False for a descriptor this back end did not make.
bool CreationModeOf(const SECURITY_ATTRIBUTES* security, mode_t& mode);
