#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks that debian/ follows the build, so that a change found only by the
# package build is found by the default test run already: debian/changelog
# names the project's version, and debian/libqzoutput1.symbols lists
# exactly the symbols the built shared library exports (the package build
# fails on any difference).
#
#   tests/consumer/check_debian_files.sh SOURCE_DIR LIBRARY VERSION NM
set -euo pipefail

if (($# != 4)); then
  echo "usage: $0 SOURCE_DIR LIBRARY VERSION NM" >&2
  exit 2
fi
source_dir="$1" library="$2" version="$3" nm="$4"

fail() {
  echo "check_debian_files: FAILED: $*" >&2
  exit 1
}

changelog_version="$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)"
[[ "$changelog_version" == "$version" ]] ||
  fail "debian/changelog's newest entry is $changelog_version, the project is $version: add an entry (dch -v $version)"

listed="$(sed -n 's/^ \([A-Za-z_][A-Za-z0-9_]*\)@Base [0-9].*/\1/p' "$source_dir/debian/libqzoutput1.symbols" | LC_ALL=C sort)"
exported="$("$nm" -D --defined-only "$library" | awk '$2 ~ /^[TDBRVW]$/ { print $3 }' | LC_ALL=C sort)"
[[ -n "$exported" ]] || fail "$library exports nothing"
[[ "$listed" == "$exported" ]] || fail "debian/libqzoutput1.symbols and $library differ (< listed, > exported):
$(diff <(echo "$listed") <(echo "$exported") | grep '^[<>]')"
echo "check_debian_files: debian/changelog names $version; debian/libqzoutput1.symbols lists the $(wc -l <<<"$exported") exports"
