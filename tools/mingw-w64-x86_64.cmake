# CMake toolchain for 64-bit Windows with Debian's MinGW-w64 cross compiler.
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=tools/mingw-w64-x86_64.cmake
# The test binaries run under Wine through CMAKE_CROSSCOMPILING_EMULATOR, so ctest
# in the build directory runs them as it would natively.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PC_MINGW_PREFIX x86_64-w64-mingw32)

# The -posix variants use winpthreads as their thread model; the -win32 ones lack
# std::thread and std::mutex in g++ 12, which the simulated radio library needs.
set(CMAKE_C_COMPILER ${PC_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PC_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${PC_MINGW_PREFIX}-windres)

# Headers and libraries come from the cross sysroot only; programs (python3, wine)
# from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${PC_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A fully static runtime (libgcc, libstdc++, winpthread), so each .exe and the
# simulated radio library's .dll run on a Windows machine or under Wine without the
# compiler's DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Wine runs the test binaries at test time. WINEDEBUG=-all keeps Wine's own
# diagnostics out of the tests' output.
find_program(PC_WINE NAMES wine wine64)
if(PC_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env WINEDEBUG=-all ${PC_WINE})
endif()
