# SPDX-License-Identifier: Apache-2.0
# Build for 32-bit x86 GNU/Linux with Debian's g++-i686-linux-gnu (its C
# library in /usr/i686-linux-gnu). The cross compiler, not g++-multilib:
# Debian's multilib compilers conflict with every cross compiler, the
# aarch64 one included. The programs run natively, with the sysroot's own
# loader and libraries, so that no i386 packages are needed.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(QZ_CROSS_TRIPLE i686-linux-gnu)
set(CMAKE_C_COMPILER ${QZ_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QZ_CROSS_TRIPLE}-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/${QZ_CROSS_TRIPLE}/lib/ld-linux.so.2 --library-path
    /usr/${QZ_CROSS_TRIPLE}/lib)

# Headers and libraries come from the cross sysroot only; programs run on
# the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QZ_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
