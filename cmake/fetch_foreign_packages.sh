#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Fetches Debian packages built for another architecture (the arm64 Google
# Benchmark of the aarch64 preset) and extracts them into a folder of the
# build tree, installing nothing. apt reads the machine's sources as they
# are configured, but keeps that architecture's package lists and its cache
# in CACHE_DIR/apt, taking it as its only architecture there: neither
# dpkg's architectures (no dpkg --add-architecture) nor the machine's own
# package lists change. apt checks the lists' signatures and the packages'
# hashes as it always does. Packages already extracted are kept.
#
# usage: fetch_foreign_packages.sh ARCH CACHE_DIR PACKAGE...
#   CACHE_DIR/root/   the packages' files, as dpkg-deb -x lays them out
# Exits non-zero with apt's messages when a package cannot be fetched.
set -euo pipefail

if (($# < 3)); then
  echo "usage: $0 ARCH CACHE_DIR PACKAGE..." >&2
  exit 2
fi
architecture="$1"
cache="$2"
shift 2
packages=("$@")

stamp="$cache/root/.extracted"
wanted="$architecture ${packages[*]}"
if [[ -f "$stamp" && "$(cat "$stamp")" == "$wanted" ]]; then
  exit 0
fi

rm -rf "$cache/debs" "$cache/root"
mkdir -p "$cache/apt/lists/partial" "$cache/apt/cache/archives/partial" "$cache/debs" "$cache/root"
cache="$(realpath "$cache")"
apt_options=(-o Dir::State::Lists="$cache/apt/lists" -o Dir::Cache="$cache/apt/cache"
  -o APT::Architecture="$architecture" -o APT::Architectures="$architecture")
log="$cache/fetch.log"

# A source without this architecture only warns; whether the packages are
# there is what counts.
apt-get "${apt_options[@]}" update >"$log" 2>&1 || true
if ! (cd "$cache/debs" && apt-get "${apt_options[@]}" download "${packages[@]/%/:$architecture}") >>"$log" 2>&1; then
  echo "fetch_foreign_packages: cannot fetch ${packages[*]} for $architecture; apt said:" >&2
  grep -E '^(E|W):' "$log" >&2 || tail -n 20 "$log" >&2
  exit 1
fi
for deb in "$cache"/debs/*.deb; do
  dpkg-deb -x "$deb" "$cache/root"
done
echo "$wanted" >"$stamp"
