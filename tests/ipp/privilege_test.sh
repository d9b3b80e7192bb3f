#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Who may do what on a server of the test's own, the server run as root as
# the packaged unit ran it before, the clients as root and as the
# unprivileged user nobody (runuser):
#   - nobody cannot create a printer on a file: or jobfiles: device over IPP
#     (TCP; the local socket does not even let nobody connect) nor through
#     the web form, and no file is touched: a root-only victim file and an
#     empty victim folder stay as they were;
#   - nobody cannot cancel, read or list root's job, and sees their own;
#   - Find-Devices is refused to TCP clients without a password, and the
#     server lives;
#   - the web page /addprinter answers without avahi and adds nothing;
#   - root over the local socket (an administrator by its peer credentials)
#     adds a printer on socket:// but not on file: or jobfiles:, and over
#     TCP without a password administers nothing.
# Skipped (77) where nobody or runuser is missing.
#
#   privilege_test.sh QZPRINTER WORK CACHE
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/ipp_server.sh"
(($# == 3)) || fail "usage: $0 QZPRINTER WORK CACHE"
qzprinter="$1" work="$2" dpi=300
if ! id nobody >/dev/null 2>&1 || ! command -v runuser >/dev/null; then
  echo "SKIP: no user nobody or no runuser here"
  exit 77
fi
(($(id -u) == 0)) || { echo "SKIP: the test runs its clients as nobody, which needs root"; exit 77; }
material "$3"
client=""
cleanup() {
  server_stop
  [[ -n "$client" ]] && rm -rf "$client"
}
trap cleanup EXIT
rm -rf "$work"
test_start="$(now_ms)"
server_start "$work" "$qzprinter"
socket_uri="ipp://$(sed 's|/|%2F|g' <<<"$work/qzprinter.sock")"

# What nobody's clients read must be readable by nobody wherever the build
# tree is: the test files and a document, in a folder of their own.
client="$(mktemp -d /tmp/qz-privilege.XXXXXX)"
chmod 755 "$client"
cp "$ipp_here"/{create-printer,find-devices,get-jobs,cancel-job,job-state,print-job,printer-state}.test "$client/"
cp "$photo" "$client/photo.jpg"
chmod 644 "$client"/*

victim_dir="$work/victim"
victim="$victim_dir/secret.txt"
mkdir -p "$victim_dir/folder"
echo "root's own" >"$victim"
chmod 600 "$victim"
victim_sum="$(sha256sum <"$victim")" victim_time="$(stat -c %Y.%s "$victim")"

as_nobody() { runuser -u nobody -- "$@"; }
# ipptool as USER ("root" or "nobody") to URI with a test file of $client.
ipptool_as() {
  local user="$1" uri="$2" test="$3"
  shift 3
  if [[ "$user" == nobody ]]; then
    as_nobody ipptool -T 20 -t "$@" "$uri" "$client/$test"
  else
    ipptool -T 20 -t "$@" "$uri" "$client/$test"
  fi
}
tcp="ipp://127.0.0.1:$SERVER_PORT"
printer_exists() { ipptool -T 20 -q "$tcp/ipp/print/$1" "$client/printer-state.test" 2>/dev/null; }

# Create-Printer attempts: who, over which transport, the device, and
# whether the printer may come to be.
refused=0
while read -r who uri name device allowed; do
  [[ -n "$who" ]] || continue
  device="${device//@victim@/$victim}"
  device="${device//@folder@/$victim_dir/folder}"
  device="${device//@port@/$SERVER_PORT}"
  ipptool_as "$who" "$uri/ipp/system" create-printer.test -d name="$name" -d driver=qzoutput_standard \
    -d device="$device" >"$work/create-$name.txt" 2>&1
  if [[ "$allowed" == yes ]]; then
    printer_exists "$name" || fail "$who could not add $name on $device: $(grep -E 'status|GOT' "$work/create-$name.txt" | head -n 2)"
  else
    printer_exists "$name" && fail "$who added the printer $name on $device over $uri"
    refused=$((refused + 1))
  fi
done <<EOF_CASES
nobody $tcp  nfile     file://@victim@              no
nobody $tcp  nfolder   file://@folder@              no
nobody $tcp  njobs     jobfiles://@folder@          no
nobody $tcp  nsocket   socket://127.0.0.1:@port@    no
root   $tcp  rtcp      socket://127.0.0.1:@port@    no
root   $socket_uri rfile  file://@victim@           no
root   $socket_uri rjobs  jobfiles://@folder@       no
root   $socket_uri rsocket socket://127.0.0.1:@port@ yes
EOF_CASES

# Find-Devices needs an administrator, which no TCP client is without a
# password: without a DNS-SD daemon PAPPL's search aborts the whole server
# (the qzprinter devices command lists devices in the client instead).
for who in nobody root; do
  ipptool_as "$who" "$tcp/ipp/system" find-devices.test >"$work/find-devices-$who.txt" 2>&1 &&
    fail "Find-Devices was answered for $who over TCP"
  server_alive || fail "the server is gone after $who's Find-Devices"
done

# nobody cannot reach the local socket at all.
if as_nobody ipptool -T 5 -q "$socket_uri/ipp/print/qz" "$client/printer-state.test" 2>/dev/null; then
  fail "nobody was let in on the administrators' socket"
fi

# The web form: nobody gets no settings page (so no session token), and a
# form posted to /addprinter adds nothing. Its page (which aborted PAPPL
# 1.3.1 without avahi) answers and says how printers are added.
page="$(as_nobody curl -s "http://127.0.0.1:$SERVER_PORT/addprinter")" || fail "GET /addprinter got no answer"
grep -q 'not added from the web interface' <<<"$page" || fail "GET /addprinter is not the project's page"
server_alive || fail "the server is gone after GET /addprinter"
# Every settings page asks for an administrator's password; the log page
# (client addresses, job names) is not served at all.
while read -r page wanted; do
  got="$(as_nobody curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$SERVER_PORT$page")"
  [[ "$got" == "$wanted" ]] || fail "GET $page as nobody answered $got, not $wanted"
done <<'PAGES'
/config 401
/qz/config 401
/qz/delete 401
/qz/media 401
/qz/printing 401
/logs 404
/logfile.txt 404
PAGES
token="$(as_nobody curl -s "http://127.0.0.1:$SERVER_PORT/" | sed -n 's/.*name="session" value="\([^"]*\)".*/\1/p' | head -n 1)"
as_nobody curl -s -o /dev/null --data-urlencode "session=$token" --data-urlencode "printer_name=webfile" \
  --data-urlencode "driver_name=qzoutput_standard" --data-urlencode "device_uri=file://$victim" \
  "http://127.0.0.1:$SERVER_PORT/addprinter" || fail "POST /addprinter got no answer"
printer_exists webfile && fail "nobody added a printer through the web form"
server_alive || fail "the server is gone after the web form"

# Jobs: root prints one over TCP, nobody another.
print_file qz "$photo" image/jpeg jobname=roots-secret
roots_job="$job"
answer="$(ipptool_as nobody "$tcp/ipp/print/qz" print-job.test -v -f "$client/photo.jpg" -d format=image/jpeg \
  -d resolution=300dpi -d colormode=auto -d media=iso_a4_210x297mm -d jobname=nobodys 2>&1)" ||
  fail "nobody could not print: $(grep -E 'status-code' <<<"$answer" | head -n 1)"
nobodys_job="$(sed -n 's/^ *job-id (integer) = //p' <<<"$answer" | tail -n 1)"
wait_job qz "$roots_job" 120
listed="$(ipptool_as nobody "$tcp/ipp/print/qz" get-jobs.test -v 2>&1 | sed -n 's/^ *job-id (integer) = //p' | sort -n | xargs)"
[[ " $listed " == *" $roots_job "* ]] && fail "nobody's Get-Jobs lists root's job $roots_job (listed: $listed)"
[[ " $listed " == *" $nobodys_job "* ]] || fail "nobody's Get-Jobs does not list their own job $nobodys_job (listed: $listed)"
ipptool_as nobody "$tcp/ipp/print/qz" job-state.test -d job="$roots_job" >/dev/null 2>&1 &&
  fail "nobody read the state of root's job $roots_job"
ipptool_as nobody "$tcp/ipp/print/qz" cancel-job.test -d job="$roots_job" >/dev/null 2>&1 &&
  fail "nobody cancelled root's job $roots_job"
job_attributes qz "$roots_job"
[[ "$job_state" == completed ]] || fail "root's job $roots_job ended $job_state: $job_message"
# Root over the socket, an administrator, lists both.
all="$(ipptool -T 20 -t -v "$socket_uri/ipp/print/qz" "$client/get-jobs.test" 2>&1 | sed -n 's/^ *job-id (integer) = //p' | xargs)"
[[ " $all " == *" $roots_job "* && " $all " == *" $nobodys_job "* ]] ||
  fail "the administrator's Get-Jobs lists $all, not both $roots_job and $nobodys_job"

[[ "$(sha256sum <"$victim")" == "$victim_sum" && "$(stat -c %Y.%s "$victim")" == "$victim_time" ]] ||
  fail "the victim file was touched"
[[ -z "$(ls -A "$victim_dir/folder")" ]] || fail "something was written into the victim folder: $(ls -A "$victim_dir/folder")"
grep -q 'refused' "$SERVER_DIR/log/qzprinter.log" || fail "the log says nothing of the refusals"
echo "privilege test passed in $(seconds_since "$test_start") s: $refused printers refused, the victim untouched, job $roots_job kept from nobody"
