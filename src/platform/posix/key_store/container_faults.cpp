// What is wrong with the key container or its key file, as the provider judges them.
#include "platform/container_faults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "key_store/key_container.h"
#include "key_store/key_file_placement.h"
#include "text/utf_text.h"

namespace {

constexpr mode_t kOthersBits = 077;
// Drops the file type from st_mode: 0100640 becomes 0640.
constexpr mode_t kPermissionBits = 07777;

// Where a link leads, as an absolute path when it leads anywhere.
std::u16string LinkTarget(const std::string& path) {
  std::array<char, PATH_MAX + 1> target{};
  // Follows a whole chain of links, and fails when the end of it does not exist.
  if (realpath(path.c_str(), target.data()) != nullptr) {
    return DecodeUtf8Lossless(target.data());
  }
  // For a dangling link, the text of the link itself, which may be relative. readlink writes no
  // terminator, so the length bounds the view.
  const ssize_t length = readlink(path.c_str(), target.data(), target.size() - 1);
  return length > 0
             ? DecodeUtf8Lossless(std::string_view(target.data(), static_cast<std::size_t>(length)))
             : std::u16string();
}

// The fault of one place, or nothing; absent places have none.
std::optional<ContainerFault> FaultOf(const std::string& path, ContainerFault::Place place) {
  // lstat looks at the link itself rather than at what it leads to, without which the link case
  // below could not arise.
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) {
    return std::nullopt;
  }
  ContainerFault fault;
  fault.place = place;
  fault.path = DecodeUtf8Lossless(path);
  fault.mode = status.st_mode & kPermissionBits;
  fault.owner = status.st_uid;
  fault.user = geteuid();
  const bool directory = place == ContainerFault::Place::kContainer;
  // The first fault that fits is the one reported. The link test has to precede the type test,
  // which would call a link a wrong type.
  if (S_ISLNK(status.st_mode)) {
    fault.kind = ContainerFault::Kind::kLink;
    fault.link_target = LinkTarget(path);
  } else if (directory ? !S_ISDIR(status.st_mode) : !S_ISREG(status.st_mode)) {
    fault.kind = ContainerFault::Kind::kWrongType;
  } else if (status.st_uid != geteuid()) {
    fault.kind = ContainerFault::Kind::kNotYours;
  } else if ((status.st_mode & kOthersBits) != 0) {
    fault.kind = ContainerFault::Kind::kOpenToOthers;
  } else if (!directory && faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0 &&
             errno == EACCES) {
    // The user's own file can still lack the owner's read bit, as with mode 0200. Other failures
    // of the check are not reported as a fault.
    fault.kind = ContainerFault::Kind::kUnreadable;
  } else {
    return std::nullopt;
  }
  return fault;
}

}  // namespace

std::optional<ContainerFault> FindContainerFault() {
  const std::optional<std::string> directory = DefaultContainerDirectory();
  if (!directory.has_value()) {
    return std::nullopt;
  }
  // The container comes first, and its fault hides one of the key file, whose path leads through
  // it.
  if (std::optional<ContainerFault> fault =
          FaultOf(*directory, ContainerFault::Place::kContainer)) {
    return fault;
  }
  return FaultOf(*directory + "/" + kExchangeKeyFileName, ContainerFault::Place::kKeyFile);
}
