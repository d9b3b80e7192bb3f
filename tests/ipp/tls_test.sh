#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The TLS key and certificate of a server started with --tls are made in
# its own state (STATE/tls, each 0600) at its first TLS client, never in
# CUPS's /etc/cups/ssl. The script runs itself again in a mount namespace
# of its own with an empty tmpfs over /etc/cups/ssl, so that the real
# folder is never written even by a server that gets it wrong; skipped
# (77) where no mount namespace can be made.
#
#   tls_test.sh QZPRINTER WORK CACHE
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/ipp_server.sh"
(($# == 3)) || fail "usage: $0 QZPRINTER WORK CACHE"
qzprinter="$1" work="$2"
cups_ssl=/etc/cups/ssl
if [[ -z "${QZ_TLS_INSIDE:-}" ]]; then
  if (($(id -u) != 0)) || [[ ! -d "$cups_ssl" ]] || ! unshare -m --propagation private true 2>/dev/null; then
    echo "SKIP: no mount namespace with a private $cups_ssl can be made here (needs root, unshare -m, $cups_ssl)"
    exit 77
  fi
  QZ_TLS_INSIDE=1 exec unshare -m --propagation private bash "${BASH_SOURCE[0]}" "$@"
fi
mount -t tmpfs -o size=1m qz-cups-ssl "$cups_ssl" || { echo "SKIP: cannot mount a tmpfs over $cups_ssl"; exit 77; }
material "$3"
trap server_stop EXIT
rm -rf "$work"
test_start="$(now_ms)"
# The server of ipp_server.sh, with --tls.
server_extra_args=(--tls)
server_start "$work" "$qzprinter"
status="$(curl -sk -o /dev/null -w '%{http_code}' "https://127.0.0.1:$SERVER_PORT/")"
[[ "$status" == 200 ]] || fail "the TLS home page answered $status"
keys="$(find "$work/state/tls" -type f 2>/dev/null)"
[[ -n "$keys" ]] || fail "no key or certificate in $work/state/tls"
for file in $keys; do
  [[ "$(stat -c %a "$file")" == 600 ]] || fail "$file is $(stat -c %a "$file"), not 600"
done
[[ -z "$(ls -A "$cups_ssl")" ]] || fail "the server wrote into $cups_ssl: $(ls -A "$cups_ssl")"
echo "TLS test passed in $(seconds_since "$test_start") s: $(wc -w <<<"$keys") files in the state, each 0600"
