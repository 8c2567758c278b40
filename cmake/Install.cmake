# What an install holds, and the packages made from it with CPack (the
# `package` target): a .deb on Linux (DebianPackage.cmake), a .zip on Windows
# (WindowsPackage.cmake).
include(GNUInstallDirs)

# The programs that both packages ship. Each installs itself to bin from its
# own CMakeLists.txt and has its man page in docs/man/<program>.1.
set(VAULTPACK_PROGRAMS vaultpack vaultunpack vaultkey)

# The name and address that the packages give as their maintainer.
set(VAULTPACK_PACKAGE_MAINTAINER "vaultpack developers <vaultpack@example.org>"
    CACHE STRING "Maintainer of the packages, as \"Name <address>\"")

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

set(CPACK_PACKAGE_NAME vaultpack)
set(CPACK_PACKAGE_VENDOR "the vaultpack developers")
set(CPACK_PACKAGE_CONTACT "${VAULTPACK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
# Directories in a package are 0755 whatever the umask of the build.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageDirectoryModes.cmake)

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsPackage.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/DebianPackage.cmake)
endif()

include(CPack)
