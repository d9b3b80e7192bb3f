#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The bash completion of qzout and qzprinter: both files parse, and each
# completes commands, options and the values the programs list themselves
# (print modes, drivers) as a user typing them would see.
#
#   completion_test.sh COMPLETIONS_DIR BIN_DIR
set -uo pipefail
(($# == 2)) || { echo "usage: $0 COMPLETIONS_DIR BIN_DIR" >&2; exit 2; }
completions="$1"
export PATH="$2:$PATH"
fail() { echo "FAIL: $*" >&2; exit 1; }

for program in qzout qzprinter; do
  bash -n "$completions/$program" || fail "$completions/$program does not parse"
  # shellcheck source=/dev/null
  source "$completions/$program"
done

# The words offered for the command line typed so far (its last word the
# one being completed), sorted, space-separated.
offered() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  "_$1" 2>/dev/null
  local sorted
  sorted="$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ')"
  echo "${sorted% }"
}

# The line typed | the words offered.
cases=(
  "qzprinter su|submit"
  "qzprinter s|server shutdown status submit"
  "qzprinter --v|--version"
  "qzprinter cancel -|--help --host --socket -a -d -j -u"
  "qzprinter add -m qzoutput_mo|qzoutput_mono"
  "qzprinter server --log-level w|warn"
  "qzprinter server --st|--state-dir"
  "qzprinter drivers -|"
  "qzout mo|modes"
  "qzout print --mode ph|photo6"
  "qzout print --dp|--dpi"
  "qzout inspect --pl|--planes"
  "qzout print --paper env|env10 envc5 envdl"
)
for row in "${cases[@]}"; do
  IFS='|' read -r typed expected <<<"$row"
  read -ra words <<<"$typed"
  [[ "$typed" == *" " ]] && words+=("")
  got="$(offered "${words[@]}")"
  [[ "$got" == "$expected" ]] || fail "'$typed' completes to '$got', expected '$expected'"
done
echo "completion test passed: ${#cases[@]} command lines"
