# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (package
# g++-mingw-w64-x86-64), using its posix-threads compiler. The runtime is linked
# in statically. The programs link -municode themselves (through the
# vaultpack_entry target), which makes wmain their entry point.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VAULTPACK_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VAULTPACK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VAULTPACK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VAULTPACK_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VAULTPACK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Lets anything that runs a built program at configure or test time use Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
