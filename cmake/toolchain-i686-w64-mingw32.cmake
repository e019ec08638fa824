# Cross build for 32-bit Windows with the MinGW-w64 compilers; the test programs run under Wine.
#
# The posix-thread variant of the compilers is used: the win32-thread variant's C++ library has no
# std::thread, which the tests need. Everything links statically (the C++ runtime, libgcc and the
# POSIX thread library), so the programs import system DLLs only and run from any directory.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(CNCFS_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${CNCFS_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CNCFS_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${CNCFS_MINGW_TRIPLET}-windres)

# The linker writes no time stamp into the programs and DLLs (their headers and the export
# directory), so that the same sources give the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")

# Libraries and headers come from the MinGW sysroot only; programs from the build host.
set(CMAKE_FIND_ROOT_PATH /usr/${CNCFS_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest and gtest_discover_tests start the test programs through Wine. The mingw preset sets
# WINEDEBUG and WINEPREFIX for them. Without Wine the library still builds, the tests do not.
find_program(CNCFS_WINE wine)
if(CNCFS_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CNCFS_WINE})
endif()
