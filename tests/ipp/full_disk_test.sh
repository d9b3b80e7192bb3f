#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A full spool and a full output folder, on a server of the test's own
# whose spool and output folder are small tmpfs mounts in a mount
# namespace of the test's own (the script runs itself again under
# `unshare -m`, so nothing is mounted outside it and the mounts go with
# it): a document larger than the spool is refused and says why; a job
# whose stream does not fit the output folder is aborted with the system's
# reason and leaves no part of a stream; the server answers and prints a
# job that fits after each. Skipped (77) where no mount namespace can be
# made (not root, or unshare refused).
#
#   full_disk_test.sh QZPRINTER WORK CACHE
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/ipp_server.sh"
(($# == 3)) || fail "usage: $0 QZPRINTER WORK CACHE"
qzprinter="$1" work="$2" dpi=300
spool_size=2m out_size=128k

if [[ -z "${QZ_FULL_DISK_INSIDE:-}" ]]; then
  material "$3"
  if (($(id -u) != 0)) || ! unshare -m --propagation private true 2>/dev/null; then
    echo "SKIP: no mount namespace can be made here (needs root and unshare -m)"
    exit 77
  fi
  QZ_FULL_DISK_INSIDE=1 exec unshare -m --propagation private bash "${BASH_SOURCE[0]}" "$@"
fi
material "$3"
trap server_stop EXIT
rm -rf "$work"
mkdir -p "$work"/{state,spool,log,out}
mount -t tmpfs -o size="$spool_size",mode=0700 qz-spool "$work/spool" || { echo "SKIP: cannot mount a tmpfs"; exit 77; }
mount -t tmpfs -o size="$out_size",mode=0755 qz-out "$work/out" || { echo "SKIP: cannot mount a tmpfs"; exit 77; }
test_start="$(now_ms)"
server_start "$work" "$qzprinter"

# A document larger than the spool.
answer="$(ipp qz print-job.test -t -v -f "$document" -d format=application/pdf -d resolution=300dpi -d colormode=auto \
  -d media=iso_a4_210x297mm -d jobname=toolarge 2>&1)"
status="$(sed -n 's/^ *status-code = //p' <<<"$answer" | tail -n 1)"
message="$(sed -n 's/^ *status-message (textWithoutLanguage) = //p' <<<"$answer" | tail -n 1)"
big_job="$(sed -n 's/^ *job-id (integer) = //p' <<<"$answer" | tail -n 1)"
echo "a document larger than the spool ($spool_size): ${status:-no answer}${message:+: $message}"
if [[ -n "$big_job" ]]; then
  wait_job qz "$big_job" 120
  [[ "$job_state" != completed ]] || fail "job $big_job completed though its document did not fit the spool"
  echo "  job $big_job ended $job_state: $job_message"
  big_message="$job_message"
else
  big_message="$message"
fi
[[ "$big_message" != *Success* ]] || fail "the full spool is reported as: $big_message"
server_alive || fail "the server is gone after a full spool"
[[ -z "$(find "$work/spool" -type f -name 'p*j*-*')" ]] || fail "the spool keeps a part of the refused document"

# A stream larger than the output folder.
print_file qz "$photo" image/jpeg
wait_job qz "$job" 120
[[ "$job_state" == aborted ]] || fail "job $job ended $job_state though its stream does not fit $out_size"
[[ "$job_message" == *"No space left on device"* ]] || fail "job $job's message gives no reason: $job_message"
echo "a stream larger than the output folder ($out_size): job $job aborted: $job_message"
[[ -z "$(ls -A "$work/out")" ]] || fail "the output folder keeps a part of a stream: $(ls -A "$work/out")"

# Room again: the mono page of a small picture fits.
umount "$work/out" && mount -t tmpfs -o size=64m,mode=0755 qz-out "$work/out" || fail "cannot make room in the output folder"
print_file qz "$photo" image/jpeg
wait_job qz "$job" 120
[[ "$job_state" == completed ]] || fail "job $job ended $job_state once there was room: $job_message"
echo "full disk test passed in $(seconds_since "$test_start") s"
