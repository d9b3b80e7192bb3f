#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the five Debian packages from debian/ with dpkg-buildpackage,
# checks the build's log with blhc (the hardening flags on every compile
# and link line) and the packages with lintian.
#
#   bash tools/debian_packages.sh [OUTDIR]      (OUTDIR: build-dpkg)
#
# dpkg-buildpackage builds in its source tree and writes the packages
# beside it, so it is given a copy: the files git tracks or would track
# (uncommitted changes included, ignored files left out) in
# OUTDIR/qzoutput-VERSION/. The packages, .changes and .buildinfo land in
# OUTDIR, lintian's report in OUTDIR/lintian.txt. lintian runs -EvIL
# +pedantic; any error or warning fails the script but
# initial-upload-closes-no-bugs (a first release closes no bug report).
# DEB_BUILD_OPTIONS is passed on (nocheck leaves the library's tests out);
# parallel= defaults to the machine's cores.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
outdir="$(realpath -m "${1:-build-dpkg}")"
allowed_warnings=(initial-upload-closes-no-bugs)

fail() {
  echo "debian_packages: FAILED: $*" >&2
  exit 1
}

command -v dpkg-buildpackage >/dev/null || fail "dpkg-buildpackage is missing (dpkg-dev)"
command -v lintian >/dev/null || fail "lintian is missing"
command -v blhc >/dev/null || fail "blhc is missing"
version="$(dpkg-parsechangelog -l "$here/debian/changelog" -S Version)"
project_version="$(sed -n 's/^project(qzoutput VERSION \([0-9.]*\) .*/\1/p' "$here/CMakeLists.txt")"
[[ "$version" == "$project_version" ]] ||
  fail "debian/changelog says $version, CMakeLists.txt $project_version: add a changelog entry (dch -v $project_version)"

# OUTDIR is emptied: never the tree itself or a folder above it.
[[ "$here/" != "${outdir%/}/"* ]] || fail "$outdir holds the source tree; name a folder of its own (build-dpkg)"
source_dir="$outdir/qzoutput-$version"
rm -rf "$outdir"
mkdir -p "$source_dir"
(cd "$here" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [[ -e "$file" ]] && printf '%s\0' "$file"; done |
  tar --null -T - -cf -) | tar -xf - -C "$source_dir"

options="${DEB_BUILD_OPTIONS:-}"
[[ "$options" == *parallel=* ]] || options="$options parallel=$(nproc)"
echo "debian_packages: dpkg-buildpackage -us -uc -b in $source_dir (DEB_BUILD_OPTIONS='${options# }')"
if ! (cd "$source_dir" && DEB_BUILD_OPTIONS="${options# }" dpkg-buildpackage -us -uc -b) >"$outdir/build.log" 2>&1; then
  tail -n 60 "$outdir/build.log" >&2
  fail "dpkg-buildpackage failed (the whole log: $outdir/build.log)"
fi
grep -E '^[0-9]+% tests passed|tests failed' "$outdir/build.log" | sed 's/^/debian_packages: library tests: /' || true
# Every compile and link line of the build carries dpkg-buildflags'
# hardening flags (no CMake file of the project replaced them).
if ! blhc --all "$outdir/build.log" >"$outdir/blhc.txt" 2>&1; then
  head -n 20 "$outdir/blhc.txt" >&2
  fail "blhc finds build lines without the hardening flags (all of them: $outdir/blhc.txt)"
fi
echo "debian_packages: blhc --all: every compile and link line has the hardening flags"

changes="$outdir/qzoutput_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).changes"
[[ -f "$changes" ]] || fail "no $changes"
# lintian warns that it runs as root; its tags are what counts.
lintian -EvIL +pedantic "$changes" 2>&1 | grep -E '^[EWIPX]: ' | tee "$outdir/lintian.txt" || true
faults="$(grep -E '^[EW]: ' "$outdir/lintian.txt" | grep -vE ": ($(
  IFS='|'
  echo "${allowed_warnings[*]}"
))( |$)" || true)"
[[ -z "$faults" ]] || fail "lintian reports errors or warnings:
$faults"
echo "debian_packages: $(ls "$outdir"/*.deb | grep -vc -- '-dbgsym_') packages in $outdir, lintian:" \
  "$(grep -c '^E: ' "$outdir/lintian.txt") errors, $(grep -c '^W: ' "$outdir/lintian.txt") warnings," \
  "$(grep -c '^I: ' "$outdir/lintian.txt") informational tags"
