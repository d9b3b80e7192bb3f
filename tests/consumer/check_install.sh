#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs a build tree into a fresh prefix and checks what the prefix gets:
# exactly the files a host needs, the library with its SONAME and its ten
# entry points, and qzout finding the library there; then builds the host
# against it with check_consumer.sh.
#
#   tests/consumer/check_install.sh BUILD_DIR WORKDIR CONFIG VERSION LIBDIR
#
# CONFIG is the build type as the export file names it (release, debug, or
# noconfig), VERSION the project version, LIBDIR CMAKE_INSTALL_LIBDIR. The
# prefix is WORKDIR/prefix.
set -euo pipefail

if (($# != 5)); then
  echo "usage: $0 BUILD_DIR WORKDIR CONFIG VERSION LIBDIR" >&2
  exit 2
fi
build_dir="$(realpath "$1")"
workdir="$2"
config="$3"
version="$4"
libdir="$5"
major="${version%%.*}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

fail() {
  echo "check_install: FAILED: $*" >&2
  exit 1
}

rm -rf "$workdir"
mkdir -p "$workdir"
workdir="$(realpath "$workdir")"
prefix="$workdir/prefix"
cmake --install "$build_dir" --prefix "$prefix" >"$workdir/install.log" 2>&1 ||
  fail "cmake --install failed:
$(cat "$workdir/install.log")"

# Every file and link, and nothing else: no internal header or library.
expected="bin/qzout
include/qzoutput/output_api.h
lib/cups/filter/qzorientpdf
lib/cups/filter/rastertoqz
$libdir/cmake/qzoutput/qzoutputConfig.cmake
$libdir/cmake/qzoutput/qzoutputConfigVersion.cmake
$libdir/cmake/qzoutput/qzoutputTargets-$config.cmake
$libdir/cmake/qzoutput/qzoutputTargets.cmake
$libdir/libqzoutput.so
$libdir/libqzoutput.so.$major
$libdir/libqzoutput.so.$version
$libdir/pkgconfig/qzoutput.pc
share/bash-completion/completions/qzout
share/cups/model/qzoutput.ppd
share/man/man1/qzout.1
share/man/man3/qzoutput.3
share/man/man8/rastertoqz.8"
# The printer application, built where PAPPL is installed.
if [[ -x "$build_dir/bin/qzprinter" ]]; then
  expected+="
sbin/qzprinter
lib/systemd/system/qzprinter.service
lib/sysusers.d/qzprinter.conf
lib/tmpfiles.d/qzprinter.conf
share/bash-completion/completions/qzprinter
share/man/man8/qzprinter.8"
fi
found="$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)"
expected="$(LC_ALL=C sort <<<"$expected")"
[[ "$found" == "$expected" ]] || fail "the prefix holds other files than expected (update this list when an install rule is added or removed on purpose):
$(diff <(echo "$expected") <(echo "$found") | grep '^[<>]' | sed 's/^</  missing:/; s/^>/  extra:  /')"

if [[ -x "$build_dir/bin/qzprinter" ]]; then
  # Installed under the prefix, it finds the prefix's library.
  "$prefix/sbin/qzprinter" drivers | grep -q '^qzoutput_standard' ||
    fail "the installed qzprinter does not list its drivers"
  grep -q "^ExecStart=.*/sbin/qzprinter server " "$prefix/lib/systemd/system/qzprinter.service" ||
    fail "qzprinter.service does not start qzprinter server"
fi

lib="$prefix/$libdir"
[[ "$(readlink "$lib/libqzoutput.so")" == "libqzoutput.so.$major" ]] || fail "libqzoutput.so does not link to libqzoutput.so.$major"
[[ "$(readlink "$lib/libqzoutput.so.$major")" == "libqzoutput.so.$version" ]] ||
  fail "libqzoutput.so.$major does not link to libqzoutput.so.$version"
[[ -f "$lib/libqzoutput.so.$version" && ! -L "$lib/libqzoutput.so.$version" ]] || fail "libqzoutput.so.$version is not a file"

headers="$(objdump -p "$lib/libqzoutput.so.$version")"
soname="$(awk '$1 == "SONAME" { print $2 }' <<<"$headers")"
[[ "$soname" == "libqzoutput.so.$major" ]] || fail "SONAME is '$soname', not libqzoutput.so.$major"
if grep -qE '^ *(RPATH|RUNPATH) ' <<<"$headers"; then
  fail "the library carries a search path: $(grep -E '^ *(RPATH|RUNPATH) ' <<<"$headers")"
fi

exports="$(nm -D --defined-only "$lib/libqzoutput.so.$version" | awk '{ print $NF }' | LC_ALL=C sort | tr '\n' ' ')"
[[ "$exports" == "OutputClose OutputComplete OutputFlush OutputFormFeed OutputInit OutputInitPart OutputInitTwo OutputOpen OutputProduce OutputProduceTwo " ]] ||
  fail "the installed library exports other symbols than the ten entry points: $exports"

# find_package(qzoutput REQUEST CONFIG) takes the package for a request of
# its major version that is not newer than it (SameMajorVersion): not for
# an older major version, as AnyNewerVersion would.
IFS=. read -r _ minor _ <<<"$version"
version_file="$lib/cmake/qzoutput/qzoutputConfigVersion.cmake"
cat >"$workdir/version_request.cmake" <<'EOF'
string(REGEX MATCH "^[0-9]+" PACKAGE_FIND_VERSION_MAJOR "${PACKAGE_FIND_VERSION}")
include("${VERSION_FILE}")
message("${PACKAGE_VERSION_COMPATIBLE}")
EOF
for case in "$major.0 TRUE" "$version TRUE" "$major.$((minor + 1)) FALSE" "$((major + 1)).0 FALSE" "$((major - 1)).9 FALSE"; do
  read -r request expected <<<"$case"
  answer="$(cmake -DPACKAGE_FIND_VERSION="$request" -DVERSION_FILE="$version_file" -P "$workdir/version_request.cmake" 2>&1)"
  [[ "$answer" == "$expected" ]] || fail "a request for version $request is answered '$answer' by $version_file, not $expected"
done

# qzout's search path is relative to its own folder, never the build tree.
qzout_paths="$(objdump -p "$prefix/bin/qzout" | awk '$1 == "RPATH" || $1 == "RUNPATH" { print $2 }')"
[[ "$qzout_paths" != *"$build_dir"* ]] || fail "the installed qzout searches the build tree: $qzout_paths"


echo "check_install: $prefix holds the $(wc -l <<<"$found") files expected; SONAME $soname; exports: $exports"
"$here/check_consumer.sh" "$prefix" "$workdir/consumer"
