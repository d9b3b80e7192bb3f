#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks that the tracked C and C++ sources follow .clang-format
# (clang-format 14): lists every file that does not and fails if any.
# Files in .ci/format_pending are not yet formatted and are skipped; take a
# file off that list once it is formatted.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

pending=()
if [[ -f .ci/format_pending ]]; then
  mapfile -t pending < <(grep -v '^\s*\(#\|$\)' .ci/format_pending)
fi
is_pending() {
  local file="$1" entry
  for entry in "${pending[@]}"; do
    [[ "$file" == "$entry" ]] && return 0
  done
  return 1
}

checked=0
unformatted=()
while IFS= read -r file; do
  if is_pending "$file"; then continue; fi
  checked=$((checked + 1))
  clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done < <(git ls-files '*.cpp' '*.h' '*.c')

echo "$(clang-format --version); $checked files checked, ${#pending[@]} pending"
if ((${#unformatted[@]} > 0)); then
  echo "not formatted (clang-format -i FILE):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
