#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Fetches the real documents and pictures the end-to-end benchmark and the
# identity check use into a cache folder of the build tree (never
# committed): the photographs of python3-skimage, the PDF of
# ghostscript-doc and the manual of libtasn1-doc, from Debian packages
# (apt-get download, dpkg-deb -x). Already fetched material is kept.
#
# usage: material.sh CACHE_DIR   (prints nothing; the paths are below)
#   CACHE_DIR/root/usr/lib/python3/dist-packages/skimage/data/*.png
#   CACHE_DIR/root/usr/share/doc/ghostscript/GS9_Color_Management.pdf
#   CACHE_DIR/root/usr/share/doc/libtasn1-doc/libtasn1.pdf
set -euo pipefail

if (($# != 1)); then
  echo "usage: $0 CACHE_DIR" >&2
  exit 2
fi
cache="$1"
packages=(python3-skimage ghostscript-doc libtasn1-doc)
mkdir -p "$cache/debs" "$cache/root"
if [[ ! -f "$cache/root/.extracted" ]]; then
  # A machine whose package lists are old or missing refreshes them first.
  (cd "$cache/debs" && { apt-get download "${packages[@]}" >/dev/null 2>&1 ||
    { apt-get update >/dev/null && apt-get download "${packages[@]}" >/dev/null; }; })
  for deb in "$cache"/debs/*.deb; do
    dpkg-deb -x "$deb" "$cache/root"
  done
  touch "$cache/root/.extracted"
fi
