# The programs' man pages, installed to man1 compressed as Debian compresses
# documentation (GzipFile.cmake), or plain with VAULTPACK_COMPRESS_MAN_PAGES
# off, for a packaging tool that compresses them itself (debian/rules, whose
# dh_compress does). The sources stay plain text in docs/man.
option(VAULTPACK_COMPRESS_MAN_PAGES "Install the man pages compressed" ON)

set(vaultpack_compressed_pages)
foreach(program IN LISTS VAULTPACK_PROGRAMS)
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${program}.1)
  if(VAULTPACK_COMPRESS_MAN_PAGES)
    set(page ${PROJECT_BINARY_DIR}/man/man1/${program}.1.gz)
    add_custom_command(OUTPUT ${page}
                       COMMAND ${CMAKE_COMMAND} -DINPUT=${source} -DOUTPUT=${page}
                               -P ${PROJECT_SOURCE_DIR}/cmake/GzipFile.cmake
                       DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/GzipFile.cmake
                       VERBATIM)
    list(APPEND vaultpack_compressed_pages ${page})
  else()
    set(page ${source})
  endif()
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
if(vaultpack_compressed_pages)
  add_custom_target(vaultpack_man_pages ALL DEPENDS ${vaultpack_compressed_pages})
endif()
