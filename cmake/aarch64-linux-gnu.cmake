# SPDX-License-Identifier: Apache-2.0
# Cross-build for 64-bit ARM GNU/Linux with Debian's g++-aarch64-linux-gnu
# (libc6-dev-arm64-cross). The programs it builds run under qemu's user
# mode (qemu-user-static), with the cross sysroot's loader and libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QZ_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${QZ_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QZ_CROSS_TRIPLE}-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L /usr/${QZ_CROSS_TRIPLE})

# Headers and libraries come from the cross sysroot only; programs run on
# the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QZ_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
