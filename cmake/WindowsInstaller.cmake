# The Windows installer (the `msi` target): the install staged with its
# programs stripped, then packaging/windows/make_msi.sh over it with wixl and
# msibuild (Debian's msitools). The programs are those that the .zip ships.
find_program(VAULTPACK_WIXL wixl)
find_program(VAULTPACK_MSIBUILD msibuild)

# The programs' File elements, the first of them the component's key path.
set(VAULTPACK_MSI_PROGRAM_FILES "")
set(vaultpack_key_path " KeyPath=\"yes\"")
foreach(program IN LISTS VAULTPACK_PROGRAMS)
  string(APPEND VAULTPACK_MSI_PROGRAM_FILES
         "              <File Id=\"${program}.exe\" Source=\"bin/${program}.exe\""
         "${vaultpack_key_path}/>\n")
  set(vaultpack_key_path "")
endforeach()
string(REGEX REPLACE "\n$" "" VAULTPACK_MSI_PROGRAM_FILES "${VAULTPACK_MSI_PROGRAM_FILES}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/vaultpack.wxs.in ${PROJECT_BINARY_DIR}/vaultpack.wxs
               @ONLY)

set(vaultpack_msi_stage ${PROJECT_BINARY_DIR}/msi-stage)
set(VAULTPACK_MSI ${PROJECT_BINARY_DIR}/packages/vaultpack-${PROJECT_VERSION}-win64.msi)
if(VAULTPACK_WIXL AND VAULTPACK_MSIBUILD)
  set(vaultpack_program_files "")
  foreach(program IN LISTS VAULTPACK_PROGRAMS)
    list(APPEND vaultpack_program_files $<TARGET_FILE:${program}>)
  endforeach()
  add_custom_command(
    OUTPUT ${VAULTPACK_MSI}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${vaultpack_msi_stage}
    COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --prefix ${vaultpack_msi_stage} --strip
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packages
    COMMAND sh ${PROJECT_SOURCE_DIR}/packaging/windows/make_msi.sh ${PROJECT_BINARY_DIR}/vaultpack.wxs
            ${vaultpack_msi_stage} ${PROJECT_VERSION} ${VAULTPACK_MSI}
    DEPENDS ${vaultpack_program_files} ${PROJECT_BINARY_DIR}/vaultpack.wxs ${PROJECT_BINARY_DIR}/README.txt
            ${PROJECT_BINARY_DIR}/LICENSE.txt ${PROJECT_SOURCE_DIR}/packaging/windows/make_msi.sh
    COMMENT "Making the Windows installer ${VAULTPACK_MSI}"
    VERBATIM)
  add_custom_target(msi DEPENDS ${VAULTPACK_MSI})
else()
  add_custom_target(msi COMMAND ${CMAKE_COMMAND} -E echo
                                "The installer needs wixl and msibuild: apt-get install wixl msitools"
                        COMMAND ${CMAKE_COMMAND} -E false
                    VERBATIM)
endif()
