#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the five Debian packages that tools/debian_packages.sh built
# with apt-get, checks what they put on the machine (the licence and
# changelog of each, the library's SONAME, the man pages, the printer
# application's service enabled), builds the host against them
# (check_consumer.sh with the prefix /usr), purges them, and checks that
# nothing of them is left: no file dpkg listed for them, no folder of
# theirs alone, no enable link, no state or spool of the service.
#
#   tests/consumer/check_deb.sh DEB_DIR WORKDIR
#
# Needs root, and changes the machine's installed packages for the time of
# the check; the packages are purged also when a check fails. Where systemd
# runs the machine, installing starts the service (on port 8631 of
# localhost, as its unit says) and purging stops it.
set -euo pipefail

if (($# != 2)); then
  echo "usage: $0 DEB_DIR WORKDIR" >&2
  exit 2
fi
deb_dir="$(realpath "$1")"
workdir="$(realpath -m "$2")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
packages=(libqzoutput1 libqzoutput-dev qzout printer-driver-qzoutput qzoutput-printer-app)
unit=qzprinter.service
enable_link=/etc/systemd/system/multi-user.target.wants/$unit
# What the service makes as it runs, and purging removes.
service_folders=(/var/lib/qzprinter /var/spool/qzprinter)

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
for package in "${packages[@]}"; do
  if [[ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" == installed ]]; then
    fail "$package is installed already: the check would replace and purge it"
  fi
done
for folder in "${service_folders[@]}"; do
  [[ ! -e "$folder" ]] || fail "$folder exists already: purging the packages would remove it"
done

# WORKDIR is emptied: never the tree itself or a folder above it.
[[ "$(cd "$here/../.." && pwd)/" != "${workdir%/}/"* ]] || fail "$workdir holds the source tree"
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
  copyright="/usr/share/doc/$package/copyright"
  [[ -f "$copyright" ]] || fail "$package lacks $copyright"
  grep -qx 'License: Apache-2.0' "$copyright" || fail "$copyright names no Apache-2.0 licence"
  [[ -f "/usr/share/doc/$package/changelog.gz" ]] || fail "$package lacks its changelog"
  files="$(dpkg -L "$package" | while read -r path; do [[ -d "$path" ]] || echo "$path"; done)"
  echo "check_deb: $package $status:" $files
done
dpkg -L "${packages[@]}" | LC_ALL=C sort -u >"$workdir/installed.txt"

library="$(dpkg -L libqzoutput1 | grep '/libqzoutput\.so\.[0-9]*$')"
soname="$(objdump -p "$library" | awk '$1 == "SONAME" { print $2 }')"
[[ "$soname" == "$(basename "$library")" ]] || fail "$library has SONAME '$soname'"
for page in "1 qzout" "3 qzoutput" "8 qzprinter" "8 rastertoqz"; do
  read -r section name <<<"$page"
  found="$(man -w "$section" "$name" 2>/dev/null || true)"
  [[ "$found" == "/usr/share/man/man$section/$name.$section.gz" ]] || fail "man -w $section $name gives '$found'"
done
/usr/sbin/qzprinter drivers | grep -q '^qzoutput_standard' || fail "the installed qzprinter lists no drivers"
# The users and folders the printer application's sysusers.d and
# tmpfiles.d files declare, where it has them, are made on install.
for conf in $(dpkg -L qzoutput-printer-app | grep -E '^/usr/lib/(sysusers|tmpfiles)\.d/.*\.conf$' || true); do
  while read -r type name _; do
    case "$conf:$type" in
      */sysusers.d/*:u) getent passwd "$name" >/dev/null || fail "$conf declares the user $name, which install did not make" ;;
      */tmpfiles.d/*:d) [[ -d "$name" ]] || fail "$conf declares the folder $name, which install did not make" ;;
    esac
  done < <(grep -vE '^\s*(#|$)' "$conf")
  echo "check_deb: $conf applied on install"
done

# Enabled on install: systemctl says so where systemd runs; elsewhere
# deb-systemd-helper has made the link systemctl enable would make.
if [[ -d /run/systemd/system ]]; then
  [[ "$(systemctl is-enabled "$unit")" == enabled ]] || fail "$unit is not enabled after install"
  echo "check_deb: $unit is enabled and $(systemctl is-active "$unit" || true)"
else
  [[ "$(readlink "$enable_link")" == */lib/systemd/system/$unit ]] ||
    fail "$unit is not enabled after install: $enable_link is '$(readlink "$enable_link" || true)'"
  echo "check_deb: $unit is enabled ($enable_link; systemd does not run this machine, so it is not started)"
fi

"$here/check_consumer.sh" /usr "$workdir/consumer"

# The service's state and spool as it leaves them when it has run (where
# systemd runs it, it made them itself).
for folder in "${service_folders[@]}"; do
  mkdir -p "$folder/printers"
  echo "state" >"$folder/printers/kept"
done

trap - EXIT
remove_packages
for package in "${packages[@]}"; do
  if [[ -n "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" ]]; then
    fail "$package is still known to dpkg after apt-get purge: $(dpkg-query -W -f='${db:Status-Status}' "$package")"
  fi
done
# Every file is gone. A folder may stay where it holds what is not theirs
# (a file of theirs in it is named itself) or another package owns it.
left=()
while read -r path; do
  [[ -e "$path" || -L "$path" ]] || continue
  if [[ -d "$path" ]]; then
    [[ -n "$(ls -A "$path")" ]] && continue
    dpkg-query -S "$path" >/dev/null 2>&1 && continue
  fi
  left+=("$path")
done <"$workdir/installed.txt"
((${#left[@]} == 0)) || fail "left after apt-get purge: ${left[*]}"
for path in "${service_folders[@]}" /var/lib/private/qzprinter "$enable_link"; do
  [[ ! -e "$path" && ! -L "$path" ]] || fail "$path is left after apt-get purge"
done
echo "check_deb: the packages install with apt-get, the service is enabled, the host builds against them," \
  "and purging leaves none of their $(wc -l <"$workdir/installed.txt") paths, state or spool"
