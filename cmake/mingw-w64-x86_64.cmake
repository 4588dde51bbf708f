# Cross build for 64-bit Windows with mingw-w64 (posix threads). Every program links the
# C and C++ runtimes statically, so each .exe needs only the DLLs Windows ships.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MORVICK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MORVICK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MORVICK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MORVICK_MINGW_TRIPLE}-windres)

# Libraries come from the toolchain's own tree and from the prefix the dependency script
# fills (libpng, GoogleTest); programs of the build machine run from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${MORVICK_MINGW_TRIPLE} ${MORVICK_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives first, so that zlib and libpng are linked in rather than as DLLs.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .dll.a .lib)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MORVICK_WINDOWS_PREFIX)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine, through a script that names a failing exit status.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/run_under_wine.sh)
# FindZLIB picks the import library of zlib1.dll unless told otherwise.
set(ZLIB_USE_STATIC_LIBS ON)
