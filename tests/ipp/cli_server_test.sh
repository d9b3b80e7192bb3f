#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# qzprinter server run as a user (nobody when the test runs as root) with
# no --state-dir: its state and log go to the user's own folder
# ($XDG_STATE_HOME/qzprinter); a printer added by the client is kept there
# across a restart; the client's shutdown stops the server.
#
#   cli_server_test.sh QZPRINTER WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/ipp_server.sh"
(($# == 2)) || fail "usage: $0 QZPRINTER WORK"
qzprinter="$1" work="$2"
rm -rf "$work" && mkdir -p "$work"/{home,xdg-state,run,out}
chmod 0700 "$work/run"
test_start="$(now_ms)"
user=()
if ((EUID == 0)); then
  chown -R nobody: "$work"
  user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
state="$work/xdg-state/qzprinter"

# A command as the user, in the user's environment only; exec'd, so that
# a background one's $! is the command's own pid.
as_user() {
  exec env -i PATH="$PATH" HOME="$work/home" XDG_STATE_HOME="$work/xdg-state" XDG_RUNTIME_DIR="$work/run" \
    DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent "${user[@]}" "$@"
}
as_user_name() { (as_user id -un); }
client() { (as_user "$qzprinter" "$1" --host "127.0.0.1:$SERVER_PORT" "${@:2}"); }
# Administration goes over the server's local socket, where its user is an
# administrator; over TCP it needs a password.
admin_client() { (as_user "$qzprinter" "$1" --socket "$work/run/qzprinter.sock" "${@:2}"); }

# Starts the server as the user on a free port; true once it answers.
start_user_server() {
  local tries
  SERVER_PORT="$(free_port)"
  as_user "$qzprinter" server --listen 127.0.0.1 --port "$SERVER_PORT" --log-level debug \
    >>"$work/server.out" 2>&1 </dev/null &
  SERVER_PID=$!
  for ((tries = 0; tries < server_start_seconds * 10; tries++)); do
    kill -0 "$SERVER_PID" 2>/dev/null || return 1
    if client status >/dev/null 2>&1; then
      [[ "$(listening_pid)" == "$SERVER_PID" ]] && return 0
      return 1
    fi
    sleep 0.1
  done
  return 1
}
stop_server() {
  [[ -n "${SERVER_PID:-}" ]] || return 0
  kill -TERM "$SERVER_PID" 2>/dev/null
  wait "$SERVER_PID" 2>/dev/null
  SERVER_PID=
}
trap stop_server EXIT

start_user_server || { cat "$work/server.out" >&2; fail "the server did not start as $(as_user_name)"; }
[[ -d "$state" ]] || fail "the server made no state folder $state"
[[ "$(stat -c %U "$state")" == "$(as_user_name)" ]] || fail "$state is not the user's"
[[ -s "$state/qzprinter.log" ]] || fail "the server writes no log in $state"

# A printer added by the client is kept in the user's state folder (a
# network device: file devices come from the command line only).
admin_client add -d kept -v "socket://127.0.0.1:9" -m qzoutput_mono || fail "add failed"

# shutdown stops the server.
admin_client shutdown || fail "shutdown failed"
for ((tries = 0; tries < server_stop_seconds * 10; tries++)); do
  kill -0 "$SERVER_PID" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$SERVER_PID" 2>/dev/null && fail "the server still runs after shutdown"
wait "$SERVER_PID" 2>/dev/null
SERVER_PID=

# PAPPL saves its state a while after a change, and at the latest on its
# way out.
grep -qs kept "$state/qzprinter.state" || fail "the added printer is not kept in $state/qzprinter.state"

# Started again with nothing on its command line, it has the printer.
start_user_server || { cat "$work/server.out" >&2; fail "the server did not start again"; }
client status | grep -qP '^printer\tkept\t' || fail "the restarted server lost the printer kept in $state"
echo "cli server test passed in $(seconds_since "$test_start") s"
