#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian packages that the build needs when they are missing:
# with apt-get when run as root, otherwise it names them and stops.
#
#   bash tools/install_packages.sh        the default build, its tests, qzout
#   bash tools/install_packages.sh --ci   also every leg of .ci/run
#
# tools/demo.sh, tools/test.sh and .ci/run call it first. Package names
# carry no compiler version where a versionless package exists.
set -euo pipefail

# cmake presets, the compiler, GoogleTest, Google Benchmark, libtiff (the
# page benchmark's baseline and TIFF pictures), libpng, zlib and libjpeg
# (PNG and JPEG pictures) for the default preset; pkg-config,
# groff and man for the install and man page tests; libcups (the CUPS
# raster reader) and Ghostscript (PDF and PostScript for qzout print, and
# its tests; the page benchmark's real pages).
packages=(cmake make g++ libgtest-dev libbenchmark-dev libtiff-dev libpng-dev zlib1g-dev libjpeg-dev pkgconf groff-base man-db)
packages+=(libcups2-dev ghostscript)
# ppdc for the PPD of the CUPS filter; the scheduler, the client programs
# and the filters for the CUPS tests.
packages+=(cups-ppdc cups-daemon cups-client cups-filters)
# libqpdf for the PPD's PDF prefilter, which reads PDF as pdftopdf does.
packages+=(libqpdf-dev)
# PAPPL for the printer application qzprinter, ipptool for its tests, and
# what those tests use to find a free port and the process listening on it.
packages+=(libpappl-dev cups-ipp-utils python3 iproute2)
# PAM for qzprinter's password check, libsystemd for its readiness and
# watchdog notices, systemd-analyze for the unit's exposure test, and
# util-linux (runuser, setpriv, unshare) and curl for its privilege tests.
packages+=(libpam0g-dev libsystemd-dev systemd util-linux curl)
# The 32-bit build (the i686 cross compiler: Debian's g++-multilib
# conflicts with every cross compiler) and the two Windows builds
# (GoogleTest from its sources, the compilers of the POSIX thread model)
# with wine: wine64 and the 32-bit wine32:i386; the 64-bit ARM build (the
# cross compiler and C library, qemu's user mode); the fuzz targets (clang with its sanitizer
# runtime), the format check, the Debian packages (dpkg-buildpackage, file),
# and the browser the printer application's web page is tested in.
ci_packages=(googletest g++-i686-linux-gnu g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine64 wine32:i386
  g++-aarch64-linux-gnu libc6-dev-arm64-cross qemu-user-static
  clang libclang-rt-dev clang-format dpkg-dev file chromium)
# debhelper builds the Debian packages from debian/ (dpkg-buildpackage),
# blhc checks the build log's hardening flags, lintian the packages.
ci_packages+=(debhelper blhc lintian)
# wine32:i386 is a package of the i386 architecture, which dpkg must know.
# The aarch64 preset's Google Benchmark is no such package: its configure
# step fetches Debian's arm64 libbenchmark-dev and libbenchmark1debian into
# the build tree (cmake/fetch_foreign_packages.sh), with apt's arm64 lists
# kept there, so arm64 needs no place here and nothing arm64 is installed.
ci_architectures=(i386)

architectures=()
case "${1:-}" in
  "") ;;
  --ci)
    packages+=("${ci_packages[@]}")
    architectures+=("${ci_architectures[@]}")
    ;;
  *)
    echo "usage: $0 [--ci]" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  if [[ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" != installed ]]; then
    missing+=("$package")
  fi
done
if ((${#missing[@]} == 0)); then
  echo "install_packages: all present: ${packages[*]}"
  exit 0
fi

if [[ "$(id -u)" -ne 0 ]]; then
  echo "install_packages: these Debian packages are missing: ${missing[*]}" >&2
  echo "install_packages: install them as root: apt-get install ${missing[*]}" >&2
  exit 1
fi
for architecture in "${architectures[@]}"; do
  if ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
    echo "install_packages: adding the $architecture architecture (dpkg --add-architecture $architecture)" \
      "for wine32:i386; apt-get may then upgrade some base packages to versions that match their" \
      "$architecture builds"
    dpkg --add-architecture "$architecture"
  fi
done
echo "install_packages: installing ${missing[*]}"
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
