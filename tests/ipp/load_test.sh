#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Load and damaged pictures on a server of the test's own, with three
# printers of the same mode (qz, qz2, qz3) writing through the jobfiles
# device.
#
# Load: for each format (PWG raster, Apple raster, JPEG, PNG with
# transparency, PDF) a lone job first, whose stream is the reference (for
# the pictures it must equal qzout print's of the same picture: read by the
# project's readers, alpha on white, fitted and resampled alike); then
# CLIENTS clients at once, each sending the same document with its own
# ipptool (which asks again while the printer answers busy, as ipptool's
# own print tests do), all to qz, then spread over qz, qz2 and qz3. Every
# job must complete and its stream must equal the lone job's byte for
# byte: a stream of two jobs mixed, a job printed twice or a page lost
# differs. The server must answer throughout and after.
#
# Damaged pictures: half of a 1000 x 1000 PNG and JPEG, a PNG declaring
# 100000 x 100000 pixels and a JPEG declaring 65500 x 65500 (the most
# libjpeg reads), and both at 16384 x 16384 (beyond the server's pixel
# limit, within its side limit): each job must end aborted within 60 s
# with a message, leave no stream, and the server must answer after it. So must a job in
# the printer's own command format, which the printer advertises (it is
# its driver's format) and never passes on from a client.
#
#   load_test.sh QZPRINTER QZOUT WORK CACHE DPI CLIENTS [FORMAT ...]
#
# FORMAT: pwg, urf, jpeg, png, pdf (default all), damaged (the damaged
# pictures; in the default set); FORMAT:N sends that format from N clients
# rather than CLIENTS (pwg:40 jpeg:60: the measurement of one server). CI runs it at 300 dpi with the clients
# given in tests/ipp/CMakeLists.txt (fewer under the sanitizers); the
# full measurement is the same script with 40 or 60 clients at 600 dpi.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/ipp_server.sh"
(($# >= 6)) || fail "usage: $0 QZPRINTER QZOUT WORK CACHE DPI CLIENTS [FORMAT ...]"
qzprinter="$1" qzout="$2" work="$(realpath -m "$3")" cache="$4" dpi="$5" clients="$6"
shift 6
formats=("$@")
((${#formats[@]} > 0)) || formats=(pwg urf jpeg png pdf damaged)
material "$cache"
rm -rf "$work" && mkdir -p "$work/docs"
test_start="$(now_ms)"
server_printers=(qz,qzoutput_standard qz2,qzoutput_standard qz3,qzoutput_standard)
several=(qz qz2 qz3)
# Every job's end is waited for at most this long, counted from the last
# client's answer: a printer prints the clients' jobs one after another.
job_seconds_each=30
damaged_seconds=60
trap server_stop EXIT

# The documents, one page each, made from the Debian material: page 3 of
# the PDF as PWG and Apple raster (sRGB, 8 bits) at the test's resolution
# and as a PDF of its own; the photograph as JPEG; a picture with
# transparency as PNG (Ghostscript's pngalpha: paper is transparent).
make_documents() {
  local docs="$work/docs" gs_page=(-q -dSAFER -dBATCH -dNOPAUSE -dFirstPage=3 -dLastPage=3)
  gs "${gs_page[@]}" -sDEVICE=pwgraster -dcupsColorSpace=19 -dcupsBitsPerColor=8 -r"$dpi" -sPAPERSIZE=a4 \
    -dFIXEDMEDIA -dPDFFitPage -sOutputFile="$docs/page.pwg" "$document" || fail "gs could not make PWG raster"
  gs "${gs_page[@]}" -sDEVICE=urf -dcupsColorSpace=19 -dcupsBitsPerColor=8 -r"$dpi" -sPAPERSIZE=a4 \
    -dFIXEDMEDIA -dPDFFitPage -sOutputFile="$docs/page.urf" "$document" || fail "gs could not make Apple raster"
  gs "${gs_page[@]}" -sDEVICE=pdfwrite -sOutputFile="$docs/page.pdf" "$document" || fail "gs could not make the PDF"
  gs "${gs_page[@]}" -sDEVICE=pngalpha -g600x800 -dPDFFitPage -sOutputFile="$docs/page.png" "$document" ||
    fail "gs could not make the PNG"
  cp "$photo" "$docs/page.jpeg"
  # A stream of the printer's own commands: qzout print's test page.
  "$qzout" print --dpi 300 --paper a4 --quiet -o "$docs/commands.prn" || fail "qzout print could not make a stream"
  # The damaged pictures start from 1000 x 1000 pictures of the same page.
  gs "${gs_page[@]}" -sDEVICE=png16m -g1000x1000 -dPDFFitPage -sOutputFile="$docs/whole.png" "$document" ||
    fail "gs could not make the 1000 x 1000 PNG"
  gs "${gs_page[@]}" -sDEVICE=jpeg -g1000x1000 -dPDFFitPage -sOutputFile="$docs/whole.jpeg" "$document" ||
    fail "gs could not make the 1000 x 1000 JPEG"
  python3 - "$docs" <<'PY' || fail "cannot make the damaged pictures"
import struct, sys, zlib
docs = sys.argv[1]
for kind in ("png", "jpeg"):
    whole = open(f"{docs}/whole.{kind}", "rb").read()
    open(f"{docs}/half.{kind}", "wb").write(whole[: len(whole) // 2])
# A PNG whose header declares 100000 x 100000 RGB pixels, followed by the
# first rows' worth of real image data and an end: about 3 KB.
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
rows = zlib.compress(b"".join(b"\0" + bytes((x * 7 + y) & 0xFF for x in range(300)) for y in range(30)))
# The same at 16384 x 16384: each side within the readers' bounds, the
# pixels beyond the server's limit (PAPPL's own reader held 800 MB for it).
for name, side in (("huge", 100000), ("large", 16384)):
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", rows) + chunk(b"IEND", b"")
    open(f"{docs}/{name}.png", "wb").write(png)
# The 1000 x 1000 JPEG with its frame header's size set to 65500 x 65500.
# And at 16384 x 16384.
for name, side in (("huge", 65500), ("large", 16384)):
    jpeg = bytearray(open(f"{docs}/whole.jpeg", "rb").read())
    at = 2
    while at + 4 <= len(jpeg):
        marker, length = jpeg[at + 1], struct.unpack(">H", jpeg[at + 2 : at + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            jpeg[at + 5 : at + 9] = struct.pack(">HH", side, side)
            break
        at += 2 + length
    else:
        sys.exit("no frame header in the JPEG")
    open(f"{docs}/{name}.jpeg", "wb").write(bytes(jpeg))
PY
}

mime_of() {
  case "$1" in
    pwg) echo image/pwg-raster ;;
    urf) echo image/urf ;;
    jpeg) echo image/jpeg ;;
    png) echo image/png ;;
    pdf) echo application/pdf ;;
  esac
}

# Waits until every job listed in FILE ("PRINTER JOB" lines) has ended,
# each within $1 s of the wait's start: the jobs of a printer end one after
# another, so the bound is the whole batch's.
wait_jobs() {
  local list="$1" limit="$2" start printer id
  start="$(now_ms)"
  while read -r printer id; do
    local left=$((limit - ($(now_ms) - start) / 1000))
    ((left > 0)) || left=1
    wait_job "$printer" "$id" "$left"
    echo "$printer $id $job_state $job_message" >>"$list.ended"
  done <"$list"
}

# CLIENTS clients at once, client i sending FILE in FORMAT to the i-th of
# the printers given (round robin); every job must complete with the
# reference's stream.
load_round() {
  local label="$1" file="$2" mime="$3" reference="$4" round_start i printer pids=() pid
  shift 4
  local printers=("$@") list="$work/$label.jobs"
  round_start="$(now_ms)"
  : >"$list"
  for ((i = 0; i < clients; i++)); do
    printer="${printers[i % ${#printers[@]}]}"
    (print_file "$printer" "$file" "$mime" && echo "$printer $job" >>"$list") 2>"$work/$label.client$i.err" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do
    wait "$pid" || fail "$label: a client's Print-Job failed: $(cat "$work/$label".client*.err)"
  done
  (($(wc -l <"$list") == clients)) || fail "$label: $(wc -l <"$list") job ids for $clients clients"
  server_alive || fail "$label: the server no longer answers after the clients' requests"
  wait_jobs "$list" $((job_seconds_each * clients))
  local ended=0 equal=0 state message
  while read -r printer i state message; do
    ((ended += 1))
    [[ "$state" == completed ]] || fail "$label: job $i on $printer ended $state: $message"
    local output
    output="$(job_output "$printer" "$i")"
    [[ -f "$output" ]] || fail "$label: job $i on $printer left no stream"
    cmp -s "$output" "$reference" ||
      fail "$label: the stream of job $i on $printer ($(stat -c %s "$output") bytes) differs from the lone job's" \
        "($(stat -c %s "$reference") bytes): $(cmp "$output" "$reference" 2>&1 | head -n 1)"
    ((equal += 1))
  done <"$list.ended"
  ((ended == clients)) || fail "$label: $ended of $clients jobs ended"
  [[ "$(sort -u "$list" | wc -l)" == "$clients" ]] || fail "$label: two clients were given the same job"
  server_alive || fail "$label: the server no longer answers"
  echo "$label: $clients clients, $equal jobs completed, each equal to the lone job, in $(seconds_since "$round_start") s"
}

load_format() {
  local format="$1" mime file reference
  mime="$(mime_of "$format")"
  file="$work/docs/page.$format"
  print_file qz "$file" "$mime"
  wait_job qz "$job" 300
  [[ "$job_state" == completed ]] || fail "$format: the lone job $job ended $job_state: $job_message"
  reference="$work/reference.$format.prn"
  cp "$(job_output qz "$job")" "$reference" || fail "$format: the lone job left no stream"
  echo "$format: the lone job's stream is $(stat -c %s "$reference") bytes"
  if [[ "$format" == jpeg || "$format" == png ]]; then
    "$qzout" print "$file" --dpi "$dpi" --paper a4 --mode standard --quiet -o "$work/direct.$format.prn" ||
      fail "$format: qzout print failed on the same picture"
    cmp -s "$reference" "$work/direct.$format.prn" || fail "$format: the picture's stream differs from qzout print's"
    echo "$format: the lone job's stream equals qzout print's"
  fi
  load_round "$format to one printer" "$file" "$mime" "$reference" qz
  load_round "$format to three printers" "$file" "$mime" "$reference" "${several[@]}"
}

# A damaged picture: aborted within $damaged_seconds s, with a message,
# no stream, the server answering.
damaged() {
  local label="$1" file="$2" mime="$3" start
  start="$(now_ms)"
  print_file qz "$file" "$mime"
  wait_job qz "$job" "$damaged_seconds"
  [[ "$job_state" == aborted ]] || fail "$label: job $job ended $job_state ($job_message), expected aborted"
  [[ -n "$job_message" ]] || fail "$label: job $job was aborted without a message"
  [[ ! -e "$(job_output qz "$job")" ]] || fail "$label: job $job left a stream"
  server_alive || fail "$label: the server no longer answers"
  echo "$label: job $job aborted in $(seconds_since "$start") s: $job_message"
}

for entry in "${formats[@]}"; do [[ "${entry%%:*}" == "$entry" || "${entry#*:}" =~ ^[1-9][0-9]*$ ]] || fail "bad FORMAT:N $entry"; done
make_documents >"$work/docs/gs.log" 2>&1 || { cat "$work/docs/gs.log"; exit 1; }
server_start "$work/server" "$qzprinter"
default_clients="$clients"
for entry in "${formats[@]}"; do
  format="${entry%%:*}" clients="$default_clients"
  [[ "$entry" == *:* ]] && clients="${entry#*:}"
  case "$format" in
    pwg | urf | jpeg | png | pdf) load_format "$format" ;;
    damaged)
      damaged "half a PNG" "$work/docs/half.png" image/png
      damaged "a PNG of 100000 x 100000" "$work/docs/huge.png" image/png
      damaged "half a JPEG" "$work/docs/half.jpeg" image/jpeg
      damaged "a JPEG of 65500 x 65500" "$work/docs/huge.jpeg" image/jpeg
      damaged "a PNG of 16384 x 16384" "$work/docs/large.png" image/png
      damaged "a JPEG of 16384 x 16384" "$work/docs/large.jpeg" image/jpeg
      damaged "printer commands from a client" "$work/docs/commands.prn" application/vnd.qzoutput-commands
      # The printer prints again after the damaged pictures.
      print_file qz "$work/docs/page.jpeg" image/jpeg
      wait_job qz "$job" 300
      [[ "$job_state" == completed ]] || fail "after the damaged pictures: job $job ended $job_state: $job_message"
      echo "after the damaged pictures: job $job completed"
      ;;
    *) fail "unknown format $format" ;;
  esac
done
# The state is saved while the server runs, once the jobs are over: one
# more job is in qz's part of it within 30 s (the save waits for a second
# without a job created or ended, never for the server's end).
state_seconds=30
saved_job() {
  awk -v job="id=\"$1\"" '/^<Printer / {mine = index($0, " name=\"qz\" ") > 0}
    mine && /^Job / && index($0, job) {found = 1} END {exit !found}' "$SERVER_DIR/state/qzprinter.state" 2>/dev/null
}
print_file qz "$work/docs/page.pwg" image/pwg-raster
wait_job qz "$job" 300
[[ "$job_state" == completed ]] || fail "the last job $job ended $job_state: $job_message"
for ((tries = 0; tries < state_seconds * 10; tries++)); do
  saved_job "$job" && break
  sleep 0.1
done
((tries < state_seconds * 10)) || fail "job $job is not in the saved state $state_seconds s after it ended"
echo "the state, job $job in it, saved $((tries / 10)).$((tries % 10)) s after the last job ended"
server_stop
# A server built with the sanitizers reports what it found on its way out.
if grep -q 'ERROR: \(Address\|Leak\)Sanitizer\|runtime error:' "$SERVER_DIR/log/server.out"; then
  grep -A 20 'ERROR: \(Address\|Leak\)Sanitizer\|runtime error:' "$SERVER_DIR/log/server.out" | head -n 60 >&2
  fail "the sanitizers found faults in the server"
fi
echo "load test passed in $(seconds_since "$test_start") s"
