#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Clients beyond loopback, in a network namespace and mount namespace of
# the test's own (unshare -n -m: its only interface lo, given the
# documentation address 192.0.2.1 besides, so nothing leaves it; an empty
# tmpfs over /etc/cups/ssl): the server listens on 192.0.2.1, where a
# client is no loopback client and the kernel's socket table vouches for
# nobody.
#   - without --tls, such a client may ask about the printers and nothing
#     more: PAPPL 1.3.1 wants TLS for every request it authorises from
#     beyond loopback, printing included (426 Upgrade Required);
#   - with --tls, over ipps it prints, but administration, listing jobs and
#     cancelling one need a password.
# Skipped (77) where the namespaces cannot be made.
#
#   remote_test.sh QZPRINTER WORK CACHE
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/ipp_server.sh"
(($# == 3)) || fail "usage: $0 QZPRINTER WORK CACHE"
qzprinter="$1" work="$2"
remote=192.0.2.1
if [[ -z "${QZ_REMOTE_INSIDE:-}" ]]; then
  material "$3"
  if (($(id -u) != 0)) || ! unshare -n -m --propagation private true 2>/dev/null || ! command -v ip >/dev/null ||
    [[ ! -d /etc/cups/ssl ]]; then
    echo "SKIP: no network and mount namespace can be made here (needs root, unshare -n -m, ip, /etc/cups/ssl)"
    exit 77
  fi
  QZ_REMOTE_INSIDE=1 exec unshare -n -m --propagation private bash "${BASH_SOURCE[0]}" "$@"
fi
ip link set lo up && ip addr add "$remote/32" dev lo || { echo "SKIP: cannot give lo the address $remote"; exit 77; }
mount -t tmpfs -o size=1m qz-cups-ssl /etc/cups/ssl || { echo "SKIP: cannot mount a tmpfs over /etc/cups/ssl"; exit 77; }
material "$3"
trap server_stop EXIT
test_start="$(now_ms)"
server_address="$remote"
# ipptool keeps what it learns of servers' certificates in ~/.cups: here.
export HOME="$work/client-home"

request() {
  local scheme="$1" resource="$2" test="$3"
  shift 3
  ipptool -T 20 -t "$@" "$scheme://$remote:$SERVER_PORT/$resource" "$ipp_here/$test" >"$work/answer.txt" 2>&1
}
photo_job=(-f "$photo" -d format=image/jpeg -d resolution=300dpi -d colormode=auto -d media=iso_a4_210x297mm -d jobname=remote)
create=(-d name=remote -d driver=qzoutput_standard -d device=socket://127.0.0.1:9)

# Without TLS.
rm -rf "$work" && mkdir -p "$work/client-home"
server_start "$work" "$qzprinter"
request ipp ipp/print/qz printer-state.test || fail "Get-Printer-Attributes from beyond loopback failed: $(cat "$work/answer.txt")"
request ipp ipp/print/qz print-job.test "${photo_job[@]}" && fail "printing from beyond loopback succeeded without TLS"
request ipp ipp/system create-printer.test "${create[@]}" && fail "Create-Printer from beyond loopback succeeded without TLS"
server_stop

# With TLS: each request and whether it may succeed without a password.
rm -rf "$work" && mkdir -p "$work/client-home"
server_extra_args=(--tls)
server_start "$work" "$qzprinter"
request ipps ipp/print/qz print-job.test "${photo_job[@]}" -v ||
  fail "printing over TLS from beyond loopback failed: $(grep -E 'status-code|error' "$work/answer.txt" | head -n 2)"
job="$(sed -n 's/^ *job-id (integer) = //p' "$work/answer.txt" | tail -n 1)"
[[ -n "$job" ]] || fail "no job id in the answer to the remote Print-Job"
refused=0
while read -r what resource test options; do
  [[ -n "$what" ]] || continue
  read -ra defines <<<"${options//@job@/$job}"
  request ipps "$resource" "$test" "${defines[@]}" && fail "$what succeeded over TLS without a password"
  grep -q 'not-authenticated\|Unauthorized\|forbidden' "$work/answer.txt" ||
    fail "$what was refused, but not for want of a password: $(grep -E 'status-code' "$work/answer.txt" | head -n 1)"
  refused=$((refused + 1))
done <<'CASES'
Create-Printer ipp/system create-printer.test -d name=remote -d driver=qzoutput_standard -d device=socket://127.0.0.1:9
Get-Jobs ipp/print/qz get-jobs.test
Cancel-Job ipp/print/qz cancel-job.test -d job=@job@
CASES
for ((tries = 0; tries < 1200; tries++)); do
  [[ -s "$(job_output qz "$job")" ]] && break
  sleep 0.1
done
[[ -s "$(job_output qz "$job")" ]] || fail "the remote client's job $job printed nothing"
grep -q "Create-Printer refused to an unknown remote client" "$work/log/qzprinter.log" ||
  fail "the log does not name the refused remote Create-Printer"
[[ -z "$(ls -A /etc/cups/ssl)" ]] || fail "the server wrote into /etc/cups/ssl"
echo "remote test passed in $(seconds_since "$test_start") s: without TLS only questions, with TLS job $job printed and $refused requests refused without a password"
