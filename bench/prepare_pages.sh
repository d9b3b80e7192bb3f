#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Prepares the page benchmark's real pages in a cache folder of the build
# tree (never committed):
#   photo.qzr      photographs shipped with python3-skimage, tiled on an A4
#                  page, standard six-plane mode
#   document.qzr   a page with pictures and text of a PDF shipped with
#                  ghostscript-doc, rendered by gs at 600 dpi, standard mode
#   text.qzr       a text page of the same PDF rendered to one bit by gs
#                  (pbmraw), mono one-plane one-bit mode
#   blank-six.qzr, blank-one.qzr   white pages in the standard and mono modes
# The material comes from Debian packages (apt-get download, dpkg-deb -x);
# pages already prepared are kept.
#
# usage: prepare_pages.sh CACHE_DIR PREPARE_TOOL
set -euo pipefail

if (($# != 2)); then
  echo "usage: $0 CACHE_DIR PREPARE_TOOL" >&2
  exit 2
fi
cache="$1"
prepare="$(realpath "$2")"
packages=(python3-skimage ghostscript-doc)
pictures_dir="usr/lib/python3/dist-packages/skimage/data"
pictures=(astronaut.png coffee.png chelsea.png motorcycle_left.png ihc.png camera.png)
document_pdf="usr/share/doc/ghostscript/GS9_Color_Management.pdf"
document_page=21  # figure 6: photographs, diagrams and text
text_page=3       # running text
page_size=4960x7016  # A4 at 600 dpi

mkdir -p "$cache/debs" "$cache/root" "$cache/render" "$cache/pages"
cache="$(realpath "$cache")"

if [[ ! -f "$cache/root/.extracted" ]]; then
  # A machine whose package lists are old or missing refreshes them first.
  (cd "$cache/debs" && { apt-get download "${packages[@]}" || { apt-get update && apt-get download "${packages[@]}"; }; })
  for deb in "$cache"/debs/*.deb; do
    dpkg-deb -x "$deb" "$cache/root"
  done
  touch "$cache/root/.extracted"
fi

# gs renders one page of the PDF fitted to an A4 sheet at 600 dpi.
render_page() {
  local device="$1" page="$2" out="$3"
  [[ -f "$out" ]] && return 0
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE="$device" -r600 -g"$page_size" -dPDFFitPage -dFIXEDMEDIA \
    -dFirstPage="$page" -dLastPage="$page" -o "$out.part" "$cache/root/$document_pdf"
  mv "$out.part" "$out"
}

# Runs the preparation tool unless the page is there already.
prepare_page() {
  local out="$cache/pages/$1"
  shift
  [[ -f "$out" ]] && return 0
  echo "preparing $out"
  "$prepare" "$1" "$out.part" "${@:2}"
  mv "$out.part" "$out"
}

render_page ppmraw "$document_page" "$cache/render/document.ppm"
render_page pbmraw "$text_page" "$cache/render/text.pbm"

photo_paths=()
for picture in "${pictures[@]}"; do
  photo_paths+=("$cache/root/$pictures_dir/$picture")
done
prepare_page photo.qzr photo "${photo_paths[@]}" &
prepare_page document.qzr document "$cache/render/document.ppm" &
prepare_page text.qzr text "$cache/render/text.pbm" &
prepare_page blank-six.qzr blank standard &
prepare_page blank-one.qzr blank mono &
failed=0
for job in $(jobs -p); do
  wait "$job" || failed=1
done
if ((failed)); then
  echo "$0: a page could not be prepared" >&2
  exit 1
fi
ls -l "$cache/pages"
