#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Compares what `qzout --help` lists with what qzout(1) describes: the
# commands, the options, and the named print modes.
#
#   tests/man/check_options.sh QZOUT MAN_PAGE
#
# In the help text a command is a usage line "  qzout COMMAND ...", an
# option a line that starts with blanks and a dash ("  -o, --output FILE"),
# and a print mode a line under "Named print modes:" that starts with its
# name. In the man page a command is the first word of a tag (.TP) under
# COMMANDS, an option every dashed word of a tag under OPTIONS, and a print
# mode a tag under PRINT MODES.
set -euo pipefail

if (($# != 2)); then
  echo "usage: $0 QZOUT MAN_PAGE" >&2
  exit 2
fi
qzout="$1"
page="$2"

help_text="$("$qzout" --help)"

help_commands="$(sed -n 's/^ *qzout \([^ ]*\).*/\1/p' <<<"$help_text" | sort -u)"
help_options="$(grep -E '^ +-' <<<"$help_text" | sed -E 's/^ +//; s/  .*//' |
  grep -oE '(^|[ ,])--?[a-z][a-z0-9-]*' | sed -E 's/^[ ,]+//' | sort -u)"
help_modes="$(sed -n '/^Named print modes:/,$p' <<<"$help_text" | sed -n '2,$s/^\([a-z0-9][^ ]*\) .*/\1/p' | sort -u)"

# The tag lines (the line after each .TP) of one section, as plain text.
tags() {
  awk -v section="$1" '
    /^\.SH / { title = $0; sub(/^\.SH +/, "", title); gsub(/"/, "", title); in_section = (title == section); next }
    in_section && /^\.TP/ { tag = 1; next }
    in_section && tag { print; tag = 0 }
  ' "$page" | sed -E 's/\\f[BIRP]//g; s/\\-/-/g; s/\\&//g; s/^\.[A-Z]+ +//; s/"//g'
}

man_commands="$(tags COMMANDS | awk '{ print $1 }' | sort -u)"
man_options="$(tags OPTIONS | grep -oE '(^|[ ,])--?[a-z][a-z0-9-]*' | sed -E 's/^[ ,]//' | sort -u)"
man_modes="$(tags "PRINT MODES" | awk '{ print $1 }' | sort -u)"

status=0
compare() {
  local what="$1" from_help="$2" from_man="$3"
  if [[ -z "$from_help" ]]; then
    echo "check_options: found no $what in '$qzout --help': the help text changed its layout; update this script" >&2
    status=1
    return
  fi
  if [[ "$from_help" != "$from_man" ]]; then
    echo "check_options: the $what of '$qzout --help' and $page differ." >&2
    comm -23 <(echo "$from_help") <(echo "$from_man") | sed 's/^/  only in --help (describe it in the man page): /' >&2
    comm -13 <(echo "$from_help") <(echo "$from_man") | sed 's/^/  only in the man page (remove it, or add it to --help): /' >&2
    status=1
  else
    echo "check_options: $what agree: $(tr '\n' ' ' <<<"$from_help")"
  fi
}
compare commands "$help_commands" "$man_commands"
compare options "$help_options" "$man_options"
compare "named print modes" "$help_modes" "$man_modes"
exit "$status"
