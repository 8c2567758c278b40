// Why the key container or its key file is refused, for vaultkey to say; Linux alone can tell.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct ContainerFault {
  enum class Place { kContainer, kKeyFile };
  enum class Kind {
    kNotYours,      // owned by another user
    kOpenToOthers,  // group or others have permissions on it
    kUnreadable,    // the key file: its owner may not read it
    kLink,          // a symbolic link, not the thing itself
    kWrongType,     // the container not a directory, the key file not a regular file
  };
  Place place = Place::kContainer;
  Kind kind = Kind::kOpenToOthers;
  std::u16string path;
  std::u16string link_target;  // kLink: where the link points
  std::uint32_t mode = 0;      // the permission bits
  std::uint32_t owner = 0;     // the owner's user number
  std::uint32_t user = 0;      // the running user's
};

// The container's first fault, then its key file's.
std::optional<ContainerFault> FindContainerFault();
