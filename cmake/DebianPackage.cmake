# The Linux install (the programs, their man pages compressed, the copyright
# and changelog under share/doc/vaultpack) and the .deb made from it, which
# lintian takes without an error or a warning (packaging/check_packages.sh).

# Man pages and the changelog are compressed at build time; the sources stay
# plain text in the tree.
function(vaultpack_gzip input output)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output}
                             -P ${PROJECT_SOURCE_DIR}/cmake/GzipFile.cmake
                     DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/GzipFile.cmake
                     VERBATIM)
endfunction()

set(vaultpack_compressed_docs)
foreach(program IN LISTS VAULTPACK_PROGRAMS)
  set(page ${PROJECT_BINARY_DIR}/man/man1/${program}.1.gz)
  vaultpack_gzip(${PROJECT_SOURCE_DIR}/docs/man/${program}.1 ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  list(APPEND vaultpack_compressed_docs ${page})
endforeach()

# A package whose version has no Debian revision is a native one, whose
# changelog Debian names changelog.gz. Its newest entry must be this version.
set(vaultpack_changelog ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
file(STRINGS ${vaultpack_changelog} vaultpack_changelog_head LIMIT_COUNT 1)
if(NOT vaultpack_changelog_head MATCHES "^vaultpack \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog has no entry for ${PROJECT_VERSION} at its top")
endif()
vaultpack_gzip(${vaultpack_changelog} ${PROJECT_BINARY_DIR}/doc/changelog.gz)
list(APPEND vaultpack_compressed_docs ${PROJECT_BINARY_DIR}/doc/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/doc/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
add_custom_target(vaultpack_compressed_docs ALL DEPENDS ${vaultpack_compressed_docs})

# The copyright file in Debian's machine-readable format, its licence text taken
# from LICENSE: the holders from the copyright line, then the licence's
# paragraphs, each line indented by one space and a lone " ." between them.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE vaultpack_license)
if(NOT vaultpack_license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.+[^\n])\n*$")
  message(FATAL_ERROR "LICENSE has no copyright line followed by the licence text")
endif()
set(VAULTPACK_COPYRIGHT_HOLDERS "${CMAKE_MATCH_1}")
string(REPLACE "\n\n" "\n.\n" VAULTPACK_LICENSE_BODY "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " VAULTPACK_LICENSE_BODY " ${VAULTPACK_LICENSE_BODY}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in ${PROJECT_BINARY_DIR}/doc/copyright
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/doc/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# A stripped install (`cmake --install --strip`, and so the .deb) also drops
# the compiler's notes from the programs, as Debian strips its own.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program IN ITEMS ${VAULTPACK_PROGRAMS})
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VAULTPACK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "protect one file at a time with RC4 through the CryptoAPI")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "vaultpack and vaultunpack protect and restore one file at a time with the\n"
       "RC4 stream cipher, keyed from a password or from a random session key\n"
       "wrapped with the user's RSA key-exchange pair. They are Windows CryptoAPI\n"
       "programs; on Linux they run over a provider layer of their own that\n"
       "behaves as the platform does, so that a file protected on one system\n"
       "opens on the other byte for byte.\n"
       "\n"
       "RC4 and MD5 are broken by today's standards, and the file format has no\n"
       "integrity check: use these tools to exchange files with systems that\n"
       "need this format, not to keep new secrets.")
