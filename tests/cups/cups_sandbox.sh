# SPDX-License-Identifier: Apache-2.0
# Functions of the CUPS tests, sourced by them: a CUPS tree of their own in
# the build tree (configuration, programs, spool, logs), a cupsd that
# listens on a unix socket inside it and is stopped by its pid, and the
# Debian packages they need.
#
#   take_tool_option OPTION VALUE       reads --qzout, --filter, --prefilter, --ppd or --work
#   absolute_tool_paths                 makes qzout, filter, prefilter and ppd absolute
#   sandbox_packages_present            installs what is missing (as root), or returns 77
#   sandbox_make DIR FILTER BACKEND     lays out the tree in DIR
#   sandbox_start / sandbox_stop        the tree's cupsd
#   sandbox_cleanup                     stops it and removes $work (QZ_KEEP_SANDBOX=1 keeps it)
#   submit, wait_done, job_output       a job on $queue, for a test that defines fail
#
# The tree, under DIR:
#   conf/   ServerRoot: cupsd.conf, cups-files.conf, the queues' PPDs
#   bin/    ServerBin: links to the system's CUPS programs, with
#           filter/rastertoqz linked to the filter under test,
#           filter/qzorientpdf to the PPD's PDF prefilter (when
#           --prefilter names it) and backend/qzfile, the tests' backend
#   spool/ spool/tmp/ cache/ state/ log/ out/ (the backend's files)
# Nothing is written outside DIR; the machine's /etc/cups is not read.

# The options every CUPS test takes: sets qzout, filter, prefilter, ppd or
# work from OPTION VALUE; false, with nothing set, for any other option.
take_tool_option() {
  case "$1" in
    --qzout) qzout="$2" ;;
    --filter) filter="$2" ;;
    --prefilter) prefilter="$2" ;;
    --ppd) ppd="$2" ;;
    --work) work="$2" ;;
    *) return 1 ;;
  esac
}

# Absolute paths: the sandbox links to them from elsewhere.
absolute_tool_paths() {
  qzout="$(realpath "$qzout")" filter="$(realpath "$filter")" ppd="$(realpath "$ppd")"
  if [[ -n "${prefilter:-}" ]]; then prefilter="$(realpath "$prefilter")"; fi
}

sandbox_packages=(cups-daemon cups-client cups-filters cups-ppdc ghostscript)

# 0 when every package is there (installing the missing ones when run as
# root), 77 (skipped) when some are missing and cannot be installed.
sandbox_packages_present() {
  local missing=() package
  for package in "${sandbox_packages[@]}"; do
    if [[ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" != installed ]]; then
      missing+=("$package")
    fi
  done
  ((${#missing[@]} == 0)) && return 0
  if [[ "$(id -u)" -ne 0 ]]; then
    echo "skipped: these Debian packages are missing: ${missing[*]}" >&2
    return 77
  fi
  echo "installing ${missing[*]}"
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" || return 77
}

sandbox_make() {
  SANDBOX="$1"
  local filter="$2" backend="$3" entry
  SANDBOX_SOCKET="$SANDBOX/cupsd.sock"
  rm -rf "$SANDBOX"
  mkdir -p "$SANDBOX"/{conf/ppd,conf/ssl,bin/filter,bin/backend,spool/tmp,cache,state,log,out}
  # cupsd refuses a tree that others may write to.
  chmod -R go-w "$SANDBOX"
  for entry in /usr/lib/cups/*; do
    case "$(basename "$entry")" in filter | backend) ;; *) ln -s "$entry" "$SANDBOX/bin/" ;; esac
  done
  for entry in /usr/lib/cups/filter/* /usr/lib/cups/backend/*; do
    ln -s "$entry" "$SANDBOX/bin/$(basename "$(dirname "$entry")")/"
  done
  ln -sf "$filter" "$SANDBOX/bin/filter/rastertoqz"
  if [[ -n "${prefilter:-}" ]]; then ln -sf "$prefilter" "$SANDBOX/bin/filter/qzorientpdf"; fi
  # A backend that only root may run runs as root; the scheduler runs the
  # filters as its User (lp when started as root), and the backend writes
  # the files of out/.
  cp "$backend" "$SANDBOX/bin/backend/qzfile"
  chmod 0700 "$SANDBOX/bin/backend/qzfile"

  cat >"$SANDBOX/conf/cups-files.conf" <<CONF
AccessLog $SANDBOX/log/access_log
ErrorLog $SANDBOX/log/error_log
PageLog $SANDBOX/log/page_log
CacheDir $SANDBOX/cache
StateDir $SANDBOX/state
RequestRoot $SANDBOX/spool
TempDir $SANDBOX/spool/tmp
ServerBin $SANDBOX/bin
ServerRoot $SANDBOX/conf
ServerKeychain $SANDBOX/conf/ssl
DataDir /usr/share/cups
DocumentRoot /usr/share/cups/doc-root
FileDevice No
Printcap $SANDBOX/state/printcap
CONF
  cat >"$SANDBOX/conf/cupsd.conf" <<CONF
LogLevel debug
MaxLogSize 0
Listen $SANDBOX_SOCKET
Browsing No
BrowseLocalProtocols none
DefaultAuthType None
WebInterface No
ErrorPolicy abort-job
PreserveJobHistory Yes
PreserveJobFiles No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
}

# Starts the tree's cupsd in the foreground of a background job and waits
# (at most 20 s) until it answers on its socket.
sandbox_start() {
  cupsd -f -c "$SANDBOX/conf/cupsd.conf" -s "$SANDBOX/conf/cups-files.conf" \
    >"$SANDBOX/log/cupsd.out" 2>&1 &
  SANDBOX_PID=$!
  local tries
  for ((tries = 0; tries < 200; tries++)); do
    if [[ "$(lpstat -h "$SANDBOX_SOCKET" -r 2>/dev/null)" == "scheduler is running" ]]; then return 0; fi
    if ! kill -0 "$SANDBOX_PID" 2>/dev/null; then break; fi
    sleep 0.1
  done
  echo "cupsd did not start:" >&2
  cat "$SANDBOX/log/cupsd.out" >&2
  tail -n 40 "$SANDBOX/log/error_log" >&2 2>/dev/null
  return 1
}

# Stops the tree's cupsd by its pid (SIGTERM, then SIGKILL after 10 s).
sandbox_stop() {
  [[ -n "${SANDBOX_PID:-}" ]] || return 0
  if kill -0 "$SANDBOX_PID" 2>/dev/null; then
    kill -TERM "$SANDBOX_PID" 2>/dev/null
    local tries
    for ((tries = 0; tries < 100; tries++)); do
      kill -0 "$SANDBOX_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$SANDBOX_PID" 2>/dev/null && kill -KILL "$SANDBOX_PID" 2>/dev/null
  fi
  wait "$SANDBOX_PID" 2>/dev/null
  SANDBOX_PID=
}

# lp, lpstat, lpadmin and cancel against the tree's cupsd.
sandbox_lp() { lp -h "$SANDBOX_SOCKET" "$@"; }
sandbox_lpstat() { lpstat -h "$SANDBOX_SOCKET" "$@"; }
sandbox_lpadmin() { lpadmin -h "$SANDBOX_SOCKET" "$@"; }
sandbox_cancel() { cancel -h "$SANDBOX_SOCKET" "$@"; }

# A cupsd of the test's own under $work/cups with the filter $filter and
# the qzfile backend, started, and the queue QUEUE on PPD writing into
# $SANDBOX/out; a failure calls the test's fail.
sandbox_start_queue() {
  local queue="$1" ppd="$2"
  sandbox_make "$work/cups" "$filter" "$(dirname "${BASH_SOURCE[0]}")/qzfile"
  sandbox_start || fail "cupsd did not start"
  echo "cupsd started (pid $SANDBOX_PID) on $SANDBOX_SOCKET"
  sandbox_lpadmin -p "$queue" -E -v "qzfile:$SANDBOX/out" -P "$ppd" 2>&1 | grep -v 'drivers are deprecated'
  [[ "$(sandbox_lpstat -p "$queue")" == *enabled* ]] || fail "the queue $queue was not added"
}

# Stops the tree's cupsd and removes the test's folder $work, unless
# QZ_KEEP_SANDBOX=1 asks to keep it: the tests' EXIT trap.
sandbox_cleanup() {
  sandbox_stop
  if [[ "${QZ_KEEP_SANDBOX:-0}" != 1 ]]; then rm -rf "$work"; fi
}

# The jobs of a test on its queue $queue; a failure calls the test's fail.
#
# Submits a job; sets `job` to its number.
submit() {
  local answer
  answer="$(sandbox_lp -d "$queue" "$@")" || fail "lp refused the job"
  job="$(sed -n 's/^request id is [^-]*-\([0-9]*\) .*/\1/p' <<<"$answer")"
  [[ -n "$job" ]] || fail "no job number in: $answer"
}
# Waits (at most $2 s) until job $1 has left the queue; cancels it and fails
# when it does not.
wait_done() {
  local id="$1" limit="$2" start
  start="$(date +%s)"
  while grep -q "^$queue-$id " <<<"$(sandbox_lpstat -W not-completed -o "$queue")"; do
    if (($(date +%s) - start > limit)); then
      sandbox_cancel "$queue-$id"
      fail "job $id did not finish within $limit s (cancelled)"
    fi
    sleep 0.2
  done
}
# The backend's file of job $1, waited for (at most 30 s): it is renamed
# into place when the stream has ended.
job_output() {
  local file="$SANDBOX/out/job-$1.bin" tries
  for ((tries = 0; tries < 300; tries++)); do
    [[ -f "$file" ]] && break
    sleep 0.1
  done
  [[ -f "$file" ]] || fail "the backend wrote no file for job $1"
  echo "$file"
}
