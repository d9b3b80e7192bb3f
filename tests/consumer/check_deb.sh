#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian packages of a deb build with apt-get, checks what they
# put on the machine, builds the host against them (check_consumer.sh with
# the prefix /usr), and removes them again, also when a check fails.
#
#   tests/consumer/check_deb.sh DEB_BUILD_DIR WORKDIR
#
# Needs root, and changes the machine's installed packages for the time of
# the check.
set -euo pipefail

if (($# != 2)); then
  echo "usage: $0 DEB_BUILD_DIR WORKDIR" >&2
  exit 2
fi
deb_dir="$(realpath "$1")"
workdir="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
packages=(libqzoutput1 libqzoutput-dev qzout printer-driver-qzoutput)
# The printer application's package, made where PAPPL is installed.
if compgen -G "$deb_dir/qzoutput-printer-app_*.deb" >/dev/null; then packages+=(qzoutput-printer-app); fi

fail() {
  echo "check_deb: FAILED: $*" >&2
  exit 1
}

[[ "$(id -u)" -eq 0 ]] || fail "installing packages needs root"
debs=()
for package in "${packages[@]}"; do
  deb="$(find "$deb_dir" -maxdepth 1 -name "${package}_*.deb" -print -quit)"
  [[ -n "$deb" ]] || fail "no ${package}_*.deb in $deb_dir"
  debs+=("$deb")
done

rm -rf "$workdir"
mkdir -p "$workdir"

remove_packages() {
  DEBIAN_FRONTEND=noninteractive apt-get purge -y "${packages[@]}" >"$workdir/purge.log" 2>&1 ||
    echo "check_deb: apt-get purge failed, see $workdir/purge.log" >&2
}
trap remove_packages EXIT

DEBIAN_FRONTEND=noninteractive apt-get install -y "${debs[@]}" >"$workdir/install.log" 2>&1 ||
  fail "apt-get install failed:
$(cat "$workdir/install.log")"
for package in "${packages[@]}"; do
  status="$(dpkg-query -W -f='${db:Status-Status} ${Version}' "$package")"
  [[ "$status" == "installed "* ]] || fail "$package is not installed: $status"
  for doc in copyright changelog.Debian.gz; do
    [[ -f "/usr/share/doc/$package/$doc" ]] || fail "$package lacks /usr/share/doc/$package/$doc"
  done
  files="$(dpkg -L "$package" | while read -r path; do [[ -d "$path" ]] || echo "$path"; done)"
  echo "check_deb: $package $status:" $files
done

library="$(dpkg -L libqzoutput1 | grep '/libqzoutput\.so\.[0-9]*$')"
soname="$(objdump -p "$library" | awk '$1 == "SONAME" { print $2 }')"
[[ "$soname" == "$(basename "$library")" ]] || fail "$library has SONAME '$soname'"
pages=("1 qzout" "3 qzoutput")
if [[ " ${packages[*]} " == *" qzoutput-printer-app "* ]]; then
  pages+=("8 qzprinter")
  [[ -f /lib/systemd/system/qzprinter.service || -f /usr/lib/systemd/system/qzprinter.service ]] ||
    fail "qzoutput-printer-app has no qzprinter.service"
  /usr/sbin/qzprinter drivers | grep -q '^qzoutput_standard' || fail "the installed qzprinter lists no drivers"
fi
for page in "${pages[@]}"; do
  read -r section name <<<"$page"
  found="$(man -w "$section" "$name" 2>/dev/null || true)"
  [[ "$found" == "/usr/share/man/man$section/$name.$section.gz" ]] || fail "man -w $section $name gives '$found'"
done

"$here/check_consumer.sh" /usr "$workdir/consumer"

trap - EXIT
remove_packages
for package in "${packages[@]}"; do
  if dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qx installed; then
    fail "$package is still installed after apt-get purge"
  fi
done
[[ ! -e "$library" ]] || fail "$library is still there after apt-get purge"
echo "check_deb: the packages install with apt-get, the host builds against them, and they purge cleanly"
