# SPDX-License-Identifier: Apache-2.0
# Functions of the printer application's tests, sourced by them: a
# qzprinter server of the test's own on 127.0.0.1 and a free port, its
# state, spool, log and output folders in the build tree, stopped by its
# pid; jobs printed and waited for with ipptool; the Debian packages and
# the real documents the tests print.
#
#   server_start DIR QZPRINTER     starts a server with its folders under DIR
#                                  (state/ spool/ log/ out/, the local socket
#                                  DIR/qzprinter.sock), or takes the
#                                  one DIR/pid names when it runs
#   server_load DIR                reads the pid and port of a server started before
#   server_stop                    cancels its jobs, SIGTERM, SIGKILL after a bound
#   server_alive                   true while it answers and its pid runs
#   test_begin DIR CACHE WORK      a test on the shared server: its pid and
#                                  port, the documents, an empty WORK, the clock
#   print_file PRINTER FILE FORMAT [NAME=VALUE ...]   sets `job` to the new job's id
#   wait_job PRINTER JOB SECONDS   waits for the job to end; sets job_state,
#                                  job_message, job_pages
#   job_output PRINTER JOB         the job's stream file (out/PRINTER-JOB.prn)
#   gs_children                    the Ghostscript processes the server runs
#
# Printers every server has: qz (the standard mode) and qzmono (mono, one
# bit), both writing to DIR/out through the jobfiles device. Nothing is
# written outside DIR; only 127.0.0.1 is listened on or spoken to (or
# $server_address, an address of a network namespace of the test's own).

ipp_here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
server_printers=(qz,qzoutput_standard qzmono,qzoutput_mono)
# NAME,DRIVER,URI of printers on other devices, for a test's own server.
server_other_printers=()
# More options of a test's own server (--tls ...).
server_extra_args=()
# The address a server listens on and is spoken to at: loopback, but for a
# test in a network namespace of its own.
server_address=127.0.0.1
# What a server is given to start and to stop, at most.
server_start_seconds=30
server_stop_seconds=20

fail() {
  echo "FAIL: $*" >&2
  if [[ -n "${SERVER_DIR:-}" && -f "$SERVER_DIR/log/qzprinter.log" ]]; then
    echo "---- the server's log, its last lines ----" >&2
    grep -v '^D ' "$SERVER_DIR/log/qzprinter.log" | tail -n 30 >&2
  fi
  exit 1
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }
seconds_since() {
  local tenths=$((($(now_ms) - $1) / 100))
  echo "$((tenths / 10)).$((tenths % 10))"
}

# A port nobody listens on now: the system's choice for port 0.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

printer_uri() { echo "ipp://$server_address:$SERVER_PORT/ipp/print/$1"; }

# ipptool against printer $1 with test file $2 (from this folder) and the
# rest as its options; -T bounds each request.
ipp() {
  local printer="$1" test="$2"
  shift 2
  ipptool -T 20 "$@" "$(printer_uri "$printer")" "$ipp_here/$test"
}

# The pid of the process that listens on the server's port, from ss.
listening_pid() {
  ss -ltnpH "sport = :$SERVER_PORT" 2>/dev/null | sed -n 's/.*pid=\([0-9]*\).*/\1/p' | head -n 1
}

# The printer a server is asked about: the first of its printers (qz when
# it was started on a kept state without any).
probe_printer() {
  local first="${server_printers[0]:-qz}"
  echo "${first%%,*}"
}

server_alive() {
  [[ -n "${SERVER_PID:-}" ]] && kill -0 "$SERVER_PID" 2>/dev/null && ipp "$(probe_printer)" printer-state.test -q
}

server_load() {
  SERVER_DIR="$1"
  [[ -f "$SERVER_DIR/pid" && -f "$SERVER_DIR/port" ]] || fail "no server was started in $SERVER_DIR"
  SERVER_PID="$(cat "$SERVER_DIR/pid")" SERVER_PORT="$(cat "$SERVER_DIR/port")"
  kill -0 "$SERVER_PID" 2>/dev/null || fail "the server (pid $SERVER_PID) is not running"
}

# One attempt at starting the server on a free port: false when another
# program took the port first or the server did not come up.
server_try_start() {
  local qzprinter="$1" tries
  local args=(server --state-dir "$SERVER_DIR/state" --spool-dir "$SERVER_DIR/spool" --socket "$SERVER_DIR/qzprinter.sock"
    --log-file "$SERVER_DIR/log/qzprinter.log" --log-level debug --listen "$server_address" --port "$SERVER_PORT")
  local entry
  for entry in "${server_printers[@]}"; do args+=(--printer "$entry,jobfiles://$SERVER_DIR/out"); done
  for entry in "${server_other_printers[@]}"; do args+=(--printer "$entry"); done
  args+=("${server_extra_args[@]}")
  # No DNS-SD: the avahi client finds no system bus, so nothing is
  # announced beyond this machine. A background job of a script outlives
  # it (no terminal, no hang-up), and $! is the server's own pid.
  # A server built with the sanitizers leaves PAPPL's own leaks out of its
  # report (lsan.supp names each).
  DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent LSAN_OPTIONS="suppressions=$ipp_here/lsan.supp:${LSAN_OPTIONS:-}" \
    "$qzprinter" "${args[@]}" \
    >>"$SERVER_DIR/log/server.out" 2>&1 </dev/null &
  SERVER_PID=$!
  for ((tries = 0; tries < server_start_seconds * 10; tries++)); do
    kill -0 "$SERVER_PID" 2>/dev/null || return 1
    if ipp "$(probe_printer)" printer-state.test -q 2>/dev/null; then
      [[ "$(listening_pid)" == "$SERVER_PID" ]] && return 0
      echo "port $SERVER_PORT answers, but pid $(listening_pid) listens on it, not $SERVER_PID" >&2
      kill -TERM "$SERVER_PID" 2>/dev/null
      wait "$SERVER_PID" 2>/dev/null
      return 1
    fi
    sleep 0.1
  done
  return 1
}

server_start() {
  SERVER_DIR="$1"
  local qzprinter="$2" attempt
  mkdir -p "$SERVER_DIR"/{state,spool,log,out}
  for ((attempt = 0; attempt < 3; attempt++)); do
    SERVER_PORT="$(free_port)"
    if server_try_start "$qzprinter"; then
      echo "$SERVER_PID" >"$SERVER_DIR/pid"
      echo "$SERVER_PORT" >"$SERVER_DIR/port"
      echo "qzprinter started (pid $SERVER_PID) on $server_address:$SERVER_PORT"
      return 0
    fi
  done
  cat "$SERVER_DIR/log/server.out" >&2
  fail "the server did not start"
}

# The ids of a printer's jobs not yet done.
active_jobs() { ipp "$1" active-jobs.test -t -v 2>/dev/null | sed -n 's/^ *job-id (integer) = //p'; }

server_stop() {
  [[ -n "${SERVER_PID:-}" ]] || return 0
  local entry id tries
  if kill -0 "$SERVER_PID" 2>/dev/null; then
    # A job that waits for its document holds SIGTERM up for a minute:
    # the jobs are cancelled first.
    for entry in "${server_printers[@]}"; do
      for id in $(active_jobs "${entry%%,*}"); do ipp "${entry%%,*}" cancel-job.test -q -d job="$id"; done
    done
    kill -TERM "$SERVER_PID" 2>/dev/null
    for ((tries = 0; tries < server_stop_seconds * 10; tries++)); do
      kill -0 "$SERVER_PID" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$SERVER_PID" 2>/dev/null; then
      echo "the server did not stop within $server_stop_seconds s: SIGKILL" >&2
      kill -KILL "$SERVER_PID" 2>/dev/null
    fi
  fi
  # A child of this shell is reaped here; the fixture's server is not one.
  wait "$SERVER_PID" 2>/dev/null
  for ((tries = 0; tries < 50; tries++)); do
    kill -0 "$SERVER_PID" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$SERVER_DIR/pid"
  SERVER_PID=
}

# Prints FILE in FORMAT on PRINTER; NAME=VALUE pairs set the print-job.test
# variables (resolution, colormode, media, jobname, and ranges: "3-4"
# prints those pages only). Sets `job`.
print_file() {
  local printer="$1" file="$2" format="$3" test=print-job.test answer
  shift 3
  local defines=(-d resolution="${dpi:-600}dpi" -d colormode=auto -d media=iso_a4_210x297mm -d jobname=qztest)
  local pair
  for pair in "$@"; do
    defines+=(-d "$pair")
    [[ "$pair" == ranges=* ]] && test=print-job-pages.test
  done
  answer="$(ipp "$printer" "$test" -t -v -f "$file" -d format="$format" "${defines[@]}" 2>&1)" ||
    fail "Print-Job of $file refused: $(grep -E 'status-code|EXPECTED|GOT' <<<"$answer" | head -n 3)"
  # A busy printer answers with a job it aborts at once; the last answer is the job.
  job="$(sed -n 's/^ *job-id (integer) = //p' <<<"$answer" | tail -n 1)"
  [[ -n "$job" ]] || fail "no job id in the answer to Print-Job of $file"
}

# Reads job JOB's state into job_state, job_message, job_pages.
job_attributes() {
  local answer
  answer="$(ipp "$1" job-state.test -t -v -d job="$2" 2>&1)"
  job_state="$(sed -n 's/^ *job-state (enum) = //p' <<<"$answer")"
  job_message="$(sed -n 's/^ *job-state-message (textWithoutLanguage) = //p' <<<"$answer")"
  job_pages="$(sed -n 's/^ *job-impressions-completed (integer) = //p' <<<"$answer")"
}

wait_job() {
  local printer="$1" id="$2" limit="$3" start
  start="$(now_ms)"
  while :; do
    job_attributes "$printer" "$id"
    case "$job_state" in completed | aborted | canceled) return 0 ;; esac
    (($(now_ms) - start < limit * 1000)) || fail "job $id on $printer did not end within $limit s (state ${job_state:-unknown})"
    sleep 0.1
  done
}

job_output() { echo "$SERVER_DIR/out/$1-$2.prn"; }

# The gs processes among the server's children.
gs_children() { ps -o pid=,comm= --ppid "$SERVER_PID" 2>/dev/null | awk '$2 == "gs" {print $1}'; }

# The real documents the tests print, from Debian packages fetched once into
# CACHE (apt-get download, dpkg-deb -x): a photograph (JPEG) from
# python3-skimage and a multi-page PDF from ghostscript-doc. Sets photo and
# document.
material_packages=(python3-skimage ghostscript-doc)
material() {
  local cache="$1" deb
  if [[ ! -f "$cache/root/.extracted" ]]; then
    mkdir -p "$cache/debs" "$cache/root"
    (cd "$cache/debs" && { apt-get download "${material_packages[@]}" >/dev/null 2>&1 ||
      { apt-get update -qq && apt-get download "${material_packages[@]}" >/dev/null; }; }) ||
      fail "cannot fetch ${material_packages[*]} with apt-get download"
    for deb in "$cache"/debs/*.deb; do dpkg-deb -x "$deb" "$cache/root" || fail "cannot unpack $deb"; done
    rm -f "$cache"/debs/*.deb
    touch "$cache/root/.extracted"
  fi
  photo="$cache/root/usr/lib/python3/dist-packages/skimage/data/rocket.jpg"
  document="$cache/root/usr/share/doc/ghostscript/GS9_Color_Management.pdf"
  [[ -f "$photo" && -f "$document" ]] || fail "the packages hold no $photo or $document"
}

# What a test on the shared server starts with.
test_begin() {
  server_load "$1"
  material "$2"
  work="$3"
  rm -rf "$work" && mkdir -p "$work"
  test_start="$(now_ms)"
}
