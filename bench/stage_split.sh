#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The time of a perf recording split by the host's stages: perf's samples
# by function, each function counted to the stage it belongs to.
#
# usage: stage_split.sh PERF_DATA
set -euo pipefail
perf report -i "$1" --no-children --sort dso,symbol --stdio -q 2>/dev/null | awk '
  $1 ~ /%$/ {
    share = $1; sub(/%/, "", share); dso = $2; line = $0
    stage = "other"
    if (dso ~ /libqzoutput/) stage = "library (encoding, stream)"
    else if (line ~ /CupsRaster|cupsRaster|_cupsRaster|ConvertChunkedLine|ConvertLine|PlacedPage::Row|CancellablePage/) stage = "raster read and line conversion"
    else if (line ~ /copy_to_iter|copy_page_to_iter|filemap|pipe_read|page_cache|xas_load|folio/) stage = "raster read: kernel copies"
    else if (line ~ /memmove|memcpy/) stage = "copies (memmove)"
    else if (line ~ /RowSeparator|SeparateStretch|InkedStretch|InkedCmykBytes|ChannelsWith|ChannelStretch/) stage = "separation"
    else if (line ~ /PlaneHalftoner|Diffuse|Ordered/) stage = "halftoning"
    else if (line ~ /PackBytes|PackLevels|PackWholeBytes|PlaneRaster::Render|memset/) stage = "packing"
    else if (line ~ /futex|spin_unlock|task_switch|schedule|ThreadedPageRasterizer/) stage = "threads: waits and hand-overs"
    else if (line ~ /write|OutputFile|StreamSink/) stage = "write"
    total[stage] += share
  }
  END { for (stage in total) printf "| %s | %.1f %% |\n", stage, total[stage] }' | sort -t'|' -k3 -rn
