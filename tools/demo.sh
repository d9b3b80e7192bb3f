#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The main job: builds qzout (and the library), prints the built-in test
# page into a printer stream, then checks the stream and renders it back
# into a preview picture. Both land in out/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_packages.sh
cmake --preset default > /dev/null
cmake --build --preset default --target qzout > /dev/null
mkdir -p out
build/bin/qzout print -o out/test_page.bin
build/bin/qzout inspect out/test_page.bin --png out/test_page.png
echo
echo "printer stream:  $(pwd)/out/test_page.bin"
echo "preview picture: $(pwd)/out/test_page.png"
