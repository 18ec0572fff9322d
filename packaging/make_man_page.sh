#!/usr/bin/env bash
# Writes the manual page tabulon.1 from the program's own help: help2man reads `tabulon --help` and
# `--version`, every subcommand's --help becomes a COMMANDS section, and tabulon.h2m adds what help
# texts do not say (the report, exit statuses, files).
# usage: make_man_page.sh TABULON_BINARY TABULON.h2m OUT.1
set -euo pipefail
program=${1:?usage: make_man_page.sh TABULON_BINARY TABULON.h2m OUT.1}
include=${2:?}
out=${3:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Run by its bare name, so that usage lines say "tabulon" rather than the build path.
ln -s "$(cd "$(dirname "$program")" && pwd)/$(basename "$program")" "$work/tabulon"
export PATH="$work:$PATH"

# Troff reads a backslash as an escape and a leading dot or quote as a request.
escape() { sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"; }

subcommands=$(tabulon --help | awk '/^[A-Za-z]*[Ss]ubcommands:/ {on = 1; next} on && NF == 0 {on = 0} on {print $1}')
if [[ -z "$subcommands" ]]; then
  echo "make_man_page.sh: no subcommands in 'tabulon --help'" >&2
  exit 1
fi
{
  echo "[COMMANDS]"
  for command in $subcommands; do
    echo ".SS \"$command\""
    echo ".nf"
    tabulon "$command" --help | escape
    echo ".fi"
  done
} >"$work/commands.h2m"

help2man --no-info --section 1 --source "Tabulon" --manual "User Commands" \
  --name "recover .xls workbooks from FAT volumes, disks and disk images" \
  --include "$include" --include "$work/commands.h2m" --output "$out" tabulon
