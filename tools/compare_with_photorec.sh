#!/usr/bin/env bash
# Workbooks planted whole on zeroed space and in a FAT volume's free clusters, recovered by content by
# tabulon and by PhotoRec (Debian package testdisk): how many each gives back byte for byte.
#
# usage: tools/compare_with_photorec.sh TABULON WORKDIR [--only-late-stream] FILE...
set -euo pipefail
tabulon=$1 work=$(realpath -m "$2")
shift 2
late=()
if [[ "${1:-}" == "--only-late-stream" ]]; then late=(--only-late-stream); shift; fi
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"

# Hashes of every file below a folder, one a line.
hashes() { find "$1" -type f -name '*.xls' -print0 | xargs -0 -r sha256sum | cut -d' ' -f1 | sort -u; }

# Planted files (third column of the plant list) whose bytes some recovered file holds exactly.
count() { cut -f3 "$1" | sort | comm -12 - <(hashes "$2") | wc -l; }

for layout in zeroed fat; do
  image=$work/$layout.img list=$work/$layout.tsv
  rm -rf "$image" "$work/$layout-tabulon" "$work/$layout-photorec"
  if [[ $layout == fat ]]; then
    truncate -s 256M "$image"
    mkfs.fat -F 32 "$image" >/dev/null
    printf 'notes' > "$work/notes.txt"
    MTOOLS_SKIP_CHECK=1 mcopy -i "$image" "$work/notes.txt" ::/notes.txt
    /usr/bin/python3 "$here/plant_corpus_workbooks.py" "$image" --into-fat "${late[@]}" "$@" > "$list"
  else
    /usr/bin/python3 "$here/plant_corpus_workbooks.py" "$image" "${late[@]}" "$@" > "$list"
  fi
  mkdir -p "$work/$layout-photorec"
  "$tabulon" recover "$image" --to "$work/$layout-tabulon" >/dev/null 2>&1 || true
  # PhotoRec writes its log into the current folder.
  (cd "$work" && photorec /log /d "$work/$layout-photorec/r" /cmd "$image" \
    partition_none,fileopt,everything,disable,doc,enable,wholespace,search >/dev/null 2>&1) || true
  echo "$layout: $(wc -l < "$list") planted, tabulon $(count "$list" "$work/$layout-tabulon") byte-exact," \
       "photorec $(count "$list" "$work/$layout-photorec") byte-exact"
done
