#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# qzprinter's client sub-commands against the shared server (its local
# socket, or 127.0.0.1:PORT): --version; usage errors exit 2 and failures 1 with the
# reason; status; submit prints each job's id and the jobs print; jobs
# lists them; cancel ends a held job, cancel -a every held job; add,
# default, modify, options and delete on a printer of the test's own;
# devices lists what it finds without the server and survives PAPPL's
# DNS-SD abort without avahi.
#
#   cli_test.sh QZPRINTER VERSION DIR CACHE WORK DPI
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/ipp_server.sh"
(($# == 6)) || fail "usage: $0 QZPRINTER VERSION DIR CACHE WORK DPI"
qzprinter="$1" version="$2" dpi="$6"
test_begin "$3" "$4" "$5"
# The server's local socket where it has one (administration needs it
# there), else its TCP port.
if [[ -S "$SERVER_DIR/qzprinter.sock" ]]; then
  host=(--socket "$SERVER_DIR/qzprinter.sock")
else
  host=(--host "127.0.0.1:$SERVER_PORT")
fi
extra=qzclitest

# qzprinter COMMAND with the server's address and the rest; its output in
# out, its standard error in err, its exit status in status.
cli() {
  local command="$1"
  shift
  "$qzprinter" "$command" "${host[@]}" "$@" >"$work/out" 2>"$work/err"
  status=$?
  out="$(cat "$work/out")" err="$(cat "$work/err")"
}
expect_status() {
  [[ "$status" == "$1" ]] || fail "$2: exit $status, expected $1 (out: $out; err: $err)"
}
cleanup() {
  "$qzprinter" default "${host[@]}" -d qz >/dev/null 2>&1
  "$qzprinter" delete "${host[@]}" -d "$extra" >/dev/null 2>&1
}
trap cleanup EXIT

# The version.
answer="$("$qzprinter" --version)" || fail "--version failed"
[[ "$answer" == "qzprinter $version" ]] || fail "--version says '$answer', expected 'qzprinter $version'"

# Usage errors (2) and failures (1): the arguments, the exit status, what
# standard error says. A FIFO to print would block a careless open.
mkfifo "$work/fifo"
mkdir "$work/folder"
unused_port="$(free_port)"
cases=(
  "2|submit|needs a FILE to print"
  "2|cancel -d qz|either -j JOB-ID or -a"
  "2|cancel -j 3 -a|either -j JOB-ID or -a"
  "2|cancel -j zero|-j"
  "2|add -d x -m qzoutput_mono|needs -v DEVICE-URI"
  "2|add -d x -v file:///tmp|needs -m DRIVER"
  "2|delete|needs -d PRINTER"
  "2|modify -d qz|needs at least one -o NAME=VALUE"
  "2|modify -d qz -o print-quality=sideways|not a value of print-quality-default"
  "2|status --bogus|unknown option --bogus"
  "2|status -d qz|status takes no option -d"
  "2|status extra|status takes no operand extra"
  "2|jobs -o which-jobs=some|jobs takes -o which-jobs="
  "2|submit -o noequals $work/fifo|expected NAME=VALUE"
  "1|cancel -d qz -j 999999|job 999999 on qz:"
  "1|submit -d nosuch $photo|there is no printer nosuch"
  "1|submit -d qz $work/fifo|$work/fifo: not a regular file"
  "1|submit -d qz $work/folder|$work/folder: not a regular file"
  "1|submit -d qz $work/missing.jpg|$work/missing.jpg: No such file or directory"
  "1|add -d $extra -v socket://127.0.0.1:9 -m qzoutput_nosuch|client-error"
  "1|delete -d nosuch|there is no printer nosuch"
)
for row in "${cases[@]}"; do
  IFS='|' read -r expected arguments says <<<"$row"
  read -ra words <<<"$arguments"
  cli "${words[@]}"
  expect_status "$expected" "qzprinter $arguments"
  [[ "$err" == *"$says"* ]] || fail "qzprinter $arguments: standard error '$err' does not say '$says'"
done
# The address of the server, malformed or where none listens.
"$qzprinter" status -u http://127.0.0.1/ >/dev/null 2>&1
(($? == 2)) || fail "status -u http://... is no usage error"
"$qzprinter" status --host "127.0.0.1:$unused_port" >/dev/null 2>"$work/err"
(($? == 1)) && grep -q "cannot reach the printer application at 127.0.0.1:$unused_port" "$work/err" ||
  fail "status at a port without a server: $(cat "$work/err")"
"$qzprinter" status --socket "$work/none.sock" >/dev/null 2>"$work/err"
(($? == 1)) && grep -q "cannot reach the printer application at $work/none.sock" "$work/err" ||
  fail "status at a socket nobody listens on: $(cat "$work/err")"
"$qzprinter" frobnicate >/dev/null 2>&1
(($? == 2)) || fail "an unknown command is no usage error"
"$qzprinter" drivers --bogus >/dev/null 2>&1
(($? == 2)) || fail "drivers --bogus is no usage error"

# status: the system, then each printer with its state; qz is the default.
cli status
expect_status 0 status
grep -qP '^system\t(idle|processing|stopped)\t' <<<"$out" || fail "status names no system state: $out"
for printer in qz qzmono; do
  grep -qP "^printer\t$printer\t(idle|processing|stopped)\t[^\t]+\t(accepting|rejecting)\t(default|-)\t" <<<"$out" ||
    fail "status has no line of $printer: $out"
done
grep -qP '^printer\tqz\t.*\tdefault\t' <<<"$out" || fail "status does not mark qz the default: $out"

# submit: two files, two job ids; both print.
cli submit -d qzmono -o print-color-mode=monochrome -o "printer-resolution=${dpi}dpi" "$photo" "$photo"
expect_status 0 "submit of two files"
mapfile -t jobs <<<"$out"
((${#jobs[@]} == 2)) && [[ "${jobs[0]}" =~ ^[0-9]+$ && "${jobs[1]}" =~ ^[0-9]+$ && "${jobs[0]}" != "${jobs[1]}" ]] ||
  fail "submit printed '$out', not two job ids"
for id in "${jobs[@]}"; do
  wait_job qzmono "$id" 300
  [[ "$job_state" == completed ]] || fail "submitted job $id ended $job_state: $job_message"
  [[ -s "$(job_output qzmono "$id")" ]] || fail "submitted job $id left no stream"
done
# jobs: both, completed, named after the file.
cli jobs -d qzmono -o which-jobs=completed
expect_status 0 jobs
for id in "${jobs[@]}"; do
  grep -qP "^qzmono\t$id\tcompleted\t[^\t]*\t$(basename "$photo")$" <<<"$out" || fail "jobs does not list job $id: $out"
done

# cancel: held jobs stay pending until cancelled.
# Its name holds a tab and a terminal escape, which jobs shows as '?'.
cli submit -d qzmono -t $'held\tone\e[31m' -o job-hold-until=indefinite "$photo"
expect_status 0 "submit of a held job"
held="$out"
cli jobs -d qzmono
grep -qP "^qzmono\t$held\tpending-held\t[^\t]*\theld\?one\?\[31m$" <<<"$out" ||
  fail "jobs does not list the held job $held, its name made printable: $(cat -A <<<"$out")"
cli cancel -d qzmono -j "$held"
expect_status 0 "cancel -j $held"
wait_job qzmono "$held" 60
[[ "$job_state" == canceled ]] || fail "the cancelled job $held ended $job_state"
held=()
for title in held-two held-three; do
  cli submit -d qzmono -t "$title" -o job-hold-until=indefinite "$photo"
  expect_status 0 "submit of $title"
  held+=("$out")
done
cli cancel -a -d qzmono
expect_status 0 "cancel -a"
for id in "${held[@]}"; do
  wait_job qzmono "$id" 60
  [[ "$job_state" == canceled ]] || fail "job $id ended $job_state after cancel -a"
done
cli jobs -d qzmono
[[ -z "$out" ]] || fail "jobs still lists jobs after cancel -a: $out"

# add, default, modify, options, delete: a printer of the test's own, on
# a device that is never opened (no job is sent to it).
cli add -d "$extra" -v socket://127.0.0.1:9 -m qzoutput_mono
expect_status 0 "add"
cli add -d "$extra" -v socket://127.0.0.1:9 -m qzoutput_mono
expect_status 1 "adding the same name again"
cli status
grep -qP "^printer\t$extra\tidle\t" <<<"$out" || fail "status does not list the added printer: $out"
cli default -d "$extra"
expect_status 0 "default -d $extra"
cli default
[[ "$out" == "$extra" ]] || fail "the default printer is '$out', expected $extra"
cli modify -d "$extra" -o print-quality=high -o media=na_letter_8.5x11in
expect_status 0 modify
cli options -d "$extra"
expect_status 0 options
grep -qP '^print-quality\thigh\tdraft,normal,high$' <<<"$out" || fail "options does not show print-quality high: $out"
grep -qP '^media\tna_letter_8.5x11in\t.*iso_a4_210x297mm' <<<"$out" || fail "options does not show the media: $out"
grep -qP '^print-color-mode\t[a-z-]+\t' <<<"$out" || fail "options does not show print-color-mode: $out"
cli default -d qzmono
expect_status 0 "default -d qzmono"
# Printed without -d: on the default printer.
cli submit -o "printer-resolution=${dpi}dpi" "$photo"
expect_status 0 "submit to the default printer"
wait_job qzmono "$out" 300
[[ "$job_state" == completed ]] || fail "the default printer's job ended $job_state: $job_message"
[[ -s "$(job_output qzmono "$out")" ]] || fail "the default printer's job left no stream"
cli default -d qz
expect_status 0 "default -d qz"
cli delete -d "$extra"
expect_status 0 delete
cli status
grep -qP "^printer\t$extra\t" <<<"$out" && fail "status still lists the deleted printer: $out"

# devices: listed by the client itself; without avahi (no system bus) its
# DNS-SD child aborts inside PAPPL, and the command still ends well.
DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent "$qzprinter" devices >"$work/out" 2>"$work/err"
status=$? out="$(cat "$work/out")" err="$(cat "$work/err")"
expect_status 0 devices
grep -q "DNS-SD: not available" <<<"$err" || fail "devices does not say that DNS-SD is not available: $err"
[[ -z "$out" ]] && ! grep -q "no devices found" <<<"$err" && fail "devices found nothing and does not say so"
while IFS= read -r line; do
  [[ -z "$line" ]] || grep -qP '^[a-z]+://[^\t]*\t[^\t]*\t[^\t]*$' <<<"$line" || fail "devices printed '$line'"
done <<<"$out"
# autoadd: the same listing; nothing found is no failure.
DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent "$qzprinter" autoadd "${host[@]}" >"$work/out" 2>"$work/err"
status=$? out="$(cat "$work/out")" err="$(cat "$work/err")"
expect_status 0 autoadd
[[ -n "$out" ]] || grep -qE "no devices found|no new device fits a driver" <<<"$err" || fail "autoadd added nothing and does not say so: $err"

# Over TCP as well.
"$qzprinter" status --host "127.0.0.1:$SERVER_PORT" | grep -qP '^printer\tqz\t' || fail "status over TCP does not list qz"
# -u names the server, and with a printer's path the printer.
"$qzprinter" status -u "ipp://127.0.0.1:$SERVER_PORT/ipp/system" | grep -qP '^printer\tqzmono\t' ||
  fail "status -u .../ipp/system does not list qzmono"
"$qzprinter" options -u "ipp://127.0.0.1:$SERVER_PORT/ipp/print/qzmono" | grep -qP '^printer-resolution\t.*1200dpi' ||
  fail "options -u .../ipp/print/qzmono does not show the mono printer's 1200 dpi"
server_alive || fail "the server is gone after the client's commands"
echo "cli test passed in $(seconds_since "$test_start") s"
