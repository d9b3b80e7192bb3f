#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# PAPPL's socket: device (AppSocket) on a server of the test's own: a
# printer whose device is a listener of the test's own on 127.0.0.1 gets
# the same stream, byte for byte, as the jobfiles printer of the same mode
# gets for the same document.
#
#   socket_test.sh QZPRINTER QZOUT WORK CACHE
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/ipp_server.sh"
(($# == 4)) || fail "usage: $0 QZPRINTER QZOUT WORK CACHE"
qzprinter="$1" qzout="$2" work="$3" dpi=300
material "$4"
rm -rf "$work" && mkdir -p "$work"
test_start="$(now_ms)"

# The listener: takes connections one after another and appends what each
# sends to received.bin; it writes its port to port once it listens.
python3 - "$work" <<'PY' &
import socket, sys
work = sys.argv[1]
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(1)
with open(work + "/port.part", "w") as port:
    port.write(str(listener.getsockname()[1]))
import os
os.rename(work + "/port.part", work + "/port")
with open(work + "/received.bin", "ab") as received:
    while True:
        connection, _ = listener.accept()
        while True:
            data = connection.recv(65536)
            if not data:
                break
            received.write(data)
            received.flush()
        connection.close()
PY
listener=$!
cleanup() {
  server_stop
  kill "$listener" 2>/dev/null
  wait "$listener" 2>/dev/null
}
trap cleanup EXIT
for ((tries = 0; tries < 100; tries++)); do
  [[ -f "$work/port" ]] && break
  sleep 0.1
done
[[ -f "$work/port" ]] || fail "the listener did not start"
server_printers=(qzmono,qzoutput_mono)
server_other_printers=("qzsocket,qzoutput_mono,socket://127.0.0.1:$(cat "$work/port")")
server_start "$work/server" "$qzprinter"

print_file qzmono "$photo" image/jpeg colormode=monochrome
wait_job qzmono "$job" 120
[[ "$job_state" == completed ]] || fail "the jobfiles job ended $job_state: $job_message"
expected="$(job_output qzmono "$job")"
print_file qzsocket "$photo" image/jpeg colormode=monochrome
wait_job qzsocket "$job" 120
[[ "$job_state" == completed ]] || fail "the socket job ended $job_state: $job_message"
# The device may keep its connection open: the stream is waited for by size.
size="$(stat -c %s "$expected")"
for ((tries = 0; tries < 300; tries++)); do
  (($(stat -c %s "$work/received.bin" 2>/dev/null || echo 0) >= size)) && break
  sleep 0.1
done
cmp "$work/received.bin" "$expected" || fail "the socket's stream differs from the jobfiles printer's"
"$qzout" inspect "$work/received.bin" --mode mono | sed -n 1p
echo "socket test passed in $(seconds_since "$test_start") s: $size bytes through socket://127.0.0.1"
