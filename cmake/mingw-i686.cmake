# SPDX-License-Identifier: Apache-2.0
# Cross-build for 32-bit Windows with Debian's mingw-w64
# (g++-mingw-w64-i686-posix). The mingw32 preset runs the programs it builds
# under the 32-bit wine (cmake/wine_run.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

# The compilers of the POSIX thread model: GoogleTest needs std::mutex,
# which the win32 model of GCC 12 lacks. Programs and the DLL link the
# thread library statically (-static in the presets), so that the DLL needs
# nothing but the system's own libraries.
set(QZ_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QZ_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QZ_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QZ_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${QZ_MINGW_PREFIX}-objdump)
include(${CMAKE_CURRENT_LIST_DIR}/mingw_vector_moves.cmake)
# A 32-bit Windows host may call the DLL with a stack aligned to 4 bytes
# only: functions that keep 16-byte vectors on the stack realign it.
string(APPEND CMAKE_C_FLAGS_INIT " -mincoming-stack-boundary=2")
string(APPEND CMAKE_CXX_FLAGS_INIT " -mincoming-stack-boundary=2")

# Headers and libraries come from the cross sysroot only; programs run on
# the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QZ_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
