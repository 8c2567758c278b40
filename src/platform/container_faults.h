// Why the user's default key container, or its key-exchange pair's file,
// is refused for its owner, mode or type, so that vaultkey can name the
// path, what is wrong with it and how to mend it. Only where the
// container is files of the user's own (the Linux back end) is there
// anything to tell; the Windows platform keeps its containers itself.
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

// The first fault of the container, then of its key file, that makes the
// provider refuse it; nothing when neither has one of these.
std::optional<ContainerFault> FindContainerFault();
