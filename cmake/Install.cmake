# Installs the man pages beside the programs (which install themselves to
# bin) and packs everything with CPack: a .deb on Linux, a .zip on Windows.
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/docs/man/vaultpack.1 ${PROJECT_SOURCE_DIR}/docs/man/vaultunpack.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/windows.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME vaultpack)
set(CPACK_PACKAGE_VENDOR "vaultpack developers")
set(CPACK_PACKAGE_CONTACT "vaultpack developers <vaultpack@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Protect one file with RC4 through the CryptoAPI")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "vaultpack and vaultunpack protect and restore one file at a time with the RC4 stream "
       "cipher, keyed from a password or from a session key wrapped with the user's "
       "key-exchange pair. RC4 and MD5 are broken by today's standards; use them only where "
       "that is acceptable.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
