#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The web interface in a real browser: headless Chromium (Debian chromium)
# loads the shared server's system page and its standard printer's page
# after a job of the test's own has finished. The pages' text must name the
# application, the printer, its state and the finished job, and carry the
# project's footer; a screenshot of each is kept in WORK. The server must
# answer afterwards (a printer page without a footer once brought PAPPL
# down).
#
#   web_test.sh DIR CACHE WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/ipp_server.sh"
(($# == 3)) || fail "usage: $0 DIR CACHE WORK"
browser="$(command -v chromium)" || { echo "skipped: Debian chromium is not installed" >&2; exit 77; }
test_begin "$1" "$2" "$3"

# Only as root does Chromium need its sandbox off; every run has a profile
# of its own and talks to nothing but the page it is given.
browser_args=(--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update
  --disable-sync --disable-extensions --window-size=1280,1600)
[[ "$(id -u)" -eq 0 ]] && browser_args+=(--no-sandbox)
browse() { # WHAT URL: dumps the page's DOM to WORK/WHAT.html, its picture to WORK/WHAT.png
  local profile
  profile="$(mktemp -d "$work/profile.XXXXXX")"
  timeout 120 "$browser" "${browser_args[@]}" --user-data-dir="$profile" --dump-dom "$2" >"$work/$1.html" \
    2>>"$work/browser.log" || fail "chromium could not load $2 (see $work/browser.log)"
  profile="$(mktemp -d "$work/profile.XXXXXX")"
  timeout 120 "$browser" "${browser_args[@]}" --user-data-dir="$profile" --screenshot="$work/$1.png" "$2" \
    >>"$work/browser.log" 2>&1 || fail "chromium could not take a picture of $2"
  [[ "$(head -c 8 "$work/$1.png" | od -An -tx1 | tr -d ' \n')" == 89504e470d0a1a0a ]] ||
    fail "the picture of $2 is not a PNG"
  # The text as a reader sees it, one run of blanks each.
  sed -e 's/<[^>]*>/ /g; s/&nbsp;/ /g' "$work/$1.html" | tr -s ' \n' ' ' >"$work/$1.txt"
}
page_says() { # WHAT REGEX LABEL
  grep -Eq -- "$2" "$work/$1.txt" || fail "the $1 page does not show $3: $(head -c 600 "$work/$1.txt")"
}

name="qzoutput web test $$"
print_file qz "$photo" image/jpeg jobname="$name" resolution=300dpi
wait_job qz "$job" 120
[[ "$job_state" == completed ]] || fail "job $job ended $job_state: $job_message"

base="http://127.0.0.1:$SERVER_PORT"
browse system "$base/"
page_says system 'Qzoutput Printer Application' "the application's name"
page_says system 'qz' "the printer"
page_says system 'qzoutput [0-9.]+ .* printed driverless' "the project's footer"
browse printer "$base/qz/"
page_says printer 'Status (Idle|Processing|Stopped)' "the printer's state"
page_says printer 'Qzoutput Inkjet Standard' "the printer's make and model"
page_says printer "$job $name $(id -un) 1 Completed at" "the finished job $job"
page_says printer 'qzoutput [0-9.]+ .* printed driverless' "the project's footer"
server_alive || fail "the server no longer answers after the pages"
echo "web test passed in $(seconds_since "$test_start") s: $(grep -o 'Status [A-Z][a-z]*' "$work/printer.txt" | head -n 1), job $job shown; pictures $work/system.png, $work/printer.png"
