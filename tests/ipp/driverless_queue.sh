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

# The scheduler's log lines about QUEUE's PPD from the position $2 (a line
# count) on: "Printer "QUEUE" is now available." when made, "QUEUE: ..."
# errors (no connection, an invalid answer, a failed PPD) when not.
queue_ppd_news() {
  tail -n +"$(($2 + 1))" "$SANDBOX/log/error_log" |
    grep -E "^I .*Printer \"$1\" is now available\.|^E .*\] $1: " | head -n 1 || true
}

driverless_queue_add() {
  local queue="$1" uri="$2" logged news start
  logged="$(wc -l <"$SANDBOX/log/error_log")"
  sandbox_lpadmin -p "$queue" -E -v "$uri" -m everywhere ||
    fail "lpadmin -m everywhere could not make a queue for $uri"
  start="$(now_ms)"
  while news="$(queue_ppd_news "$queue" "$logged")"; [[ -z "$news" ]]; do
    (($(now_ms) - start < driverless_queue_seconds * 1000)) ||
      fail "the scheduler made no PPD for $queue from $uri within $driverless_queue_seconds s"
    sleep 0.05
  done
  [[ "$news" == I* ]] || fail "the scheduler could not make a PPD for $queue from $uri: ${news#*] }"
  [[ "$(sandbox_lpstat -p "$queue")" == *enabled* ]] || fail "the queue $queue is not enabled"
}

queue_default() {
  lpoptions -h "$SANDBOX_SOCKET" -p "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"
}
