# SPDX-License-Identifier: Apache-2.0
# Google Benchmark for a cross build: Debian's libbenchmark-dev and
# libbenchmark1debian of the target's Debian architecture (arm64 for the
# aarch64 preset), fetched and extracted into the build tree at configure
# time by fetch_foreign_packages.sh, never installed. The programs link the
# extracted shared library; their build-tree RPATH names its folder, which
# the emulator's loader reaches as it reaches any path outside its prefix.

# qz_find_foreign_benchmark(ARCH FOUND): defines benchmark::benchmark in
# the calling directory from the packages of ARCH and sets FOUND to TRUE;
# where they cannot be fetched, FOUND is FALSE and apt's messages are shown.
function(qz_find_foreign_benchmark architecture found)
  set(dir ${CMAKE_BINARY_DIR}/debian-${architecture})
  execute_process(
    COMMAND bash ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/fetch_foreign_packages.sh ${architecture} ${dir}
      libbenchmark-dev libbenchmark1debian
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    set(${found} FALSE PARENT_SCOPE)
    return()
  endif()
  # The packages' own CMake files, in the extracted tree and not under the
  # cross sysroot.
  find_package(benchmark CONFIG REQUIRED PATHS ${dir}/root/usr NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  set(${found} TRUE PARENT_SCOPE)
endfunction()
