# Cross build for 64-bit Windows with Debian's mingw-w64 and its POSIX thread model (the
# win32 model has no std::thread). The test programs run under wine, so ctest can run
# them here: CMAKE_CROSSCOMPILING_EMULATOR is put in front of every test command.
#
# VEMORA_WINDOWS_PREFIX: where the Windows builds of the third-party libraries (libsvm,
# {fmt}, GoogleTest) were installed; scripts/test-windows.sh builds them there.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VEMORA_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VEMORA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VEMORA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VEMORA_MINGW}-windres)

# The libraries are searched in the mingw sysroot and the third-party prefix only, never
# among the Linux ones; the programs (compilers, wine) come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${VEMORA_MINGW} $ENV{VEMORA_WINDOWS_PREFIX} ${VEMORA_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe per program: the compiler's runtime (libstdc++, libgcc,
# winpthread) is linked in, so neither wine nor a user needs its DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(VEMORA_WINE NAMES wine64 wine PATHS /usr/lib/wine /usr/bin NO_CMAKE_FIND_ROOT_PATH)
if(VEMORA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VEMORA_WINE})
endif()
