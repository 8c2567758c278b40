// Where the user's default key container is, and which directories the
// layer may make on the way to it.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "file_tree.h"
#include "key_store/key_container.h"
#include "key_store/own_directories.h"
#include "posix_api.h"
#include "private_home.h"
#include "unit_helpers.h"

namespace {

// The effective user's home as the user database has it.
std::string DatabaseHome() {
  const passwd* entry = getpwuid(geteuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

struct LocationCase {
  const char* name;
  std::optional<std::string> home;       // none: unset
  std::optional<std::string> data_home;  // none: unset
  // The container, from the test's own home, or from the database's home
  // when empty.
  std::function<std::string(const std::string& test_home)> expected;
};

std::string FromDatabase(const std::string& /*test_home*/) {
  return DatabaseHome() + "/.local/share/vaultpack";
}

TEST(ContainerLocation, HomeFromEnvironmentOrDatabase) {
  ASSERT_EQ(DatabaseHome().rfind('/', 0), 0U) << "the test user has no absolute home";
  const PrivateHome home;
  const LocationCase cases[] = {
      {"home", home.path(), std::nullopt,
       [](const std::string& test_home) { return test_home + "/.local/share/vaultpack"; }},
      {"data_home", home.path(), home.path() + "/data",
       [](const std::string& test_home) { return test_home + "/data/vaultpack"; }},
      {"data_home_relative", home.path(), "relative/data",
       [](const std::string& test_home) { return test_home + "/.local/share/vaultpack"; }},
      {"home_unset", std::nullopt, std::nullopt, FromDatabase},
      {"home_empty", "", std::nullopt, FromDatabase},
      {"home_relative", "relative/home", std::nullopt, FromDatabase},
      {"home_and_data_home_relative", "relative/home", "relative/data", FromDatabase},
      {"home_unset_and_data_home", std::nullopt, home.path() + "/data",
       [](const std::string& test_home) { return test_home + "/data/vaultpack"; }},
  };
  for (const LocationCase& test : cases) {
    SetOrUnset("HOME", test.home);
    SetOrUnset("XDG_DATA_HOME", test.data_home);
    EXPECT_EQ(DefaultContainerDirectory(), test.expected(home.path())) << test.name;
  }
}

struct DirectoryCase {
  const char* name;
  const char* owned_by_other;  // below the test's home, made and handed over first
  const char* wanted;          // below the test's home
  DWORD code;
};

// Run as root, as `sudo -E` runs a program: nothing may be made inside a
// directory of another user's, however deep the missing part.
TEST(OwnDirectories, OnlyInsideOwnDirectories) {
  ASSERT_EQ(geteuid(), 0U) << "the test hands directories to another user";
  const DirectoryCase cases[] = {
      {"all_missing_in_own_home", "", "/.local/share/vaultpack", ERROR_SUCCESS},
      {"home_of_another", "/", "/.local/share/vaultpack", NTE_BAD_KEYSET},
      {"share_of_another", "/.local/share", "/.local/share/vaultpack", NTE_BAD_KEYSET},
      {"deep_in_another", "/a", "/a/b/c/d", NTE_BAD_KEYSET},
      // Nothing to make; whether it may serve is the container's own check.
      {"existing_one_of_another", "/a", "/a", ERROR_SUCCESS},
  };
  for (const DirectoryCase& test : cases) {
    const PrivateHome home;
    std::string other = home.path() + test.owned_by_other;
    if (std::string(test.owned_by_other).empty()) {
      other.clear();
    } else {
      std::filesystem::create_directories(other);
      ASSERT_EQ(chown(other.c_str(), kOtherUser, kOtherUser), 0);
    }
    const std::string wanted = home.path() + test.wanted;
    const std::set<std::string> before = TreeOf(home.path());
    const bool exists_before = std::filesystem::exists(wanted);
    EXPECT_EQ(MakeOwnDirectories(wanted), test.code) << test.name;
    if (test.code == ERROR_SUCCESS) {
      EXPECT_TRUE(std::filesystem::is_directory(wanted)) << test.name;
      if (!exists_before) {
        struct stat status {};
        ASSERT_EQ(lstat(wanted.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777U, 0700U) << test.name;
        EXPECT_EQ(status.st_uid, 0U) << test.name;
      }
    } else {
      EXPECT_EQ(TreeOf(home.path()), before) << test.name << ": something was made";
    }
  }
}

TEST(OwnDirectories, DoubledSlashesMadeOnce) {
  const PrivateHome home;
  const std::string wanted = home.path() + "//x///y/";
  EXPECT_EQ(MakeOwnDirectories(wanted), ERROR_SUCCESS);
  EXPECT_TRUE(std::filesystem::is_directory(home.path() + "/x/y"));
  EXPECT_EQ(MakeOwnDirectories(wanted), ERROR_SUCCESS);
}

TEST(OwnDirectories, PlainFileOnTheWayFails) {
  const PrivateHome home;
  const std::string file = home.path() + "/file";
  { std::ofstream(file) << "x"; }
  EXPECT_EQ(MakeOwnDirectories(file + "/below"), ERROR_PATH_NOT_FOUND);
}

}  // namespace
