# What an install holds: the programs, each installed to bin by its own
# CMakeLists.txt, with their man pages on Linux (ManPages.cmake). The Debian
# package is made from this install by debian/rules (dpkg-buildpackage); the
# Windows .zip by CPack (WindowsPackage.cmake, the `package` target).
include(GNUInstallDirs)

# The programs that both packages ship, each with its man page in
# docs/man/<program>.1.
set(VAULTPACK_PROGRAMS vaultpack vaultunpack vaultkey)

foreach(program IN LISTS VAULTPACK_PROGRAMS)
  if(NOT TARGET ${program})
    message(FATAL_ERROR "${program} is listed for the packages but no such program is built")
  endif()
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/docs/man/${program}.1)
    message(FATAL_ERROR "${program} is listed for the packages but has no docs/man/${program}.1")
  endif()
endforeach()
# The same list for packaging/check_packages.sh, which checks what the packages hold.
list(JOIN VAULTPACK_PROGRAMS "\n" vaultpack_program_lines)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/packaged-programs.txt CONTENT "${vaultpack_program_lines}\n")

# debian/changelog is the project's one changelog, and the Debian package
# takes its version from it: its newest entry must be this version, which
# the .zip carries too.
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog vaultpack_changelog_head LIMIT_COUNT 1)
if(NOT vaultpack_changelog_head MATCHES "^vaultpack \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "debian/changelog has no entry for ${PROJECT_VERSION} at its top")
endif()

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsPackage.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/ManPages.cmake)
endif()
