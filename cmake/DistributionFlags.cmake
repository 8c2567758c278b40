# Builds with the compiler and linker flags that Debian builds its packages
# with, as dpkg-buildflags gives them (stack protector, _FORTIFY_SOURCE, format
# checks, RELRO; with DEB_BUILD_MAINT_OPTIONS=hardening=+all also BIND_NOW).
# Only the packaging preset turns this on, so the release and benchmark builds
# keep their own flags. The build type's flags come after these, so its -O3
# and -DNDEBUG hold over Debian's -O2 and the packaged programs run as fast as
# the release build.
find_program(VAULTPACK_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)

function(vaultpack_dpkg_buildflag name result)
  execute_process(COMMAND ${VAULTPACK_DPKG_BUILDFLAGS} --get ${name}
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${name} failed (${status})")
  endif()
  set(${result} "${flags}" PARENT_SCOPE)
endfunction()

vaultpack_dpkg_buildflag(CPPFLAGS vaultpack_cppflags)
vaultpack_dpkg_buildflag(CXXFLAGS vaultpack_cxxflags)
vaultpack_dpkg_buildflag(ASFLAGS vaultpack_asflags)
vaultpack_dpkg_buildflag(LDFLAGS vaultpack_ldflags)

# CMake has no preprocessor flags of its own: CPPFLAGS go with every compile.
string(APPEND CMAKE_CXX_FLAGS " ${vaultpack_cppflags} ${vaultpack_cxxflags}")
string(APPEND CMAKE_ASM_FLAGS " ${vaultpack_cppflags} ${vaultpack_asflags}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${vaultpack_ldflags}")
message(STATUS "Distribution flags: ${vaultpack_cppflags} ${vaultpack_cxxflags}; linker: ${vaultpack_ldflags}")
