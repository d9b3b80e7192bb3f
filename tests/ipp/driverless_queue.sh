# SPDX-License-Identifier: Apache-2.0
# Driverless CUPS queues for the printer application's tests, sourced after
# tests/cups/cups_sandbox.sh (whose cupsd they are added to) and a file that
# defines fail:
#
#   driverless_queue_add QUEUE URI   adds QUEUE for the IPP printer URI with
#                                    `lpadmin -m everywhere` and returns once
#                                    the queue prints with the PPD the
#                                    scheduler made from the printer; fails,
#                                    with the scheduler's word, when it could
#                                    not make one
#   queue_default QUEUE NAME         the queue's default NAME, as lp copies it
#                                    into each job ("color" for
#                                    print-color-mode)
#
# Why the wait: CUPS 2.4's scheduler makes an everywhere queue's PPD in a
# thread of its own, asking the printer for its attributes, after lpadmin
# has returned. Until that thread is done the queue already takes jobs, as
# a raw queue whose print-color-mode-default is monochrome: the scheduler
# derives that default from the PPD's ColorDevice, and there is no PPD yet.
# lp copies every default of the queue into the job it sends, so a job sent
# in that window (4 to 15 ms, measured on two busy cores) asks for
# monochrome, and the printer prints it in black only, as asked. When the
# printer cannot be reached, the queue stays raw and monochrome for good.

# How long the scheduler is given to make the PPD.
driverless_queue_seconds=60

# Whether QUEUE prints with the PPD the scheduler made: its make and model
# are then the PPD's ("... - IPP Everywhere"), set with every default the
# PPD brings. The scheduler's own line for it ("Printer "QUEUE" is now
# available.") is not waited for: CUPS 2.4's scheduler formats every log
# line in one buffer shared by its threads, so the background thread's line
# can go out with the text of a line the main thread logs at that moment.
queue_has_its_ppd() {
  [[ "$(lpoptions -h "$SANDBOX_SOCKET" -p "$1" 2>/dev/null)" == *"IPP Everywhere"* ]]
}

# The scheduler's first error about QUEUE from the log's line $2 (a line
# count) on: no connection, an invalid answer, a failed PPD.
queue_ppd_error() {
  tail -n +"$(($2 + 1))" "$SANDBOX/log/error_log" | grep -E "^E .*\] $1: " | head -n 1 || true
}

driverless_queue_add() {
  local queue="$1" uri="$2" logged problem start
  logged="$(wc -l <"$SANDBOX/log/error_log")"
  sandbox_lpadmin -p "$queue" -E -v "$uri" -m everywhere ||
    fail "lpadmin -m everywhere could not make a queue for $uri"
  start="$(now_ms)"
  until queue_has_its_ppd "$queue"; do
    problem="$(queue_ppd_error "$queue" "$logged")"
    [[ -z "$problem" ]] || fail "the scheduler could not make a PPD for $queue from $uri: ${problem#*] }"
    (($(now_ms) - start < driverless_queue_seconds * 1000)) ||
      fail "the scheduler made no PPD for $queue from $uri within $driverless_queue_seconds s"
    sleep 0.05
  done
  [[ "$(sandbox_lpstat -p "$queue")" == *enabled* ]] || fail "the queue $queue is not enabled"
}

queue_default() {
  lpoptions -h "$SANDBOX_SOCKET" -p "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"
}
