# SPDX-License-Identifier: Apache-2.0
# Cross-build for 64-bit Windows with Debian's mingw-w64
# (g++-mingw-w64-x86-64). The mingw64 preset runs the programs it builds
# under wine (cmake/wine_run.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The compilers of the POSIX thread model: GoogleTest needs std::mutex,
# which the win32 model of GCC 12 lacks. Programs and the DLL link the
# thread library statically (-static in the preset), so that the DLL needs
# nothing but the system's own libraries.
set(QZ_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QZ_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QZ_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QZ_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${QZ_MINGW_PREFIX}-objdump)
include(${CMAKE_CURRENT_LIST_DIR}/mingw_vector_moves.cmake)

# Headers and libraries come from the cross sysroot only; programs run on
# the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QZ_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
