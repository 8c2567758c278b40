// Security descriptors as mode bits: the process's user as owner, a protected DACL for them alone.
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

// Null for one this back end did not make.
const DescriptorObject* DescriptorFrom(const void* descriptor);

// 0666 (less the umask) without a descriptor; false for one this back end did not make.
bool CreationModeOf(const SECURITY_ATTRIBUTES* security, mode_t& mode);
