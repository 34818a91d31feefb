#!/usr/bin/env bash
# What a run in memory holds per line of the list in each mode: the peak
# resident memory (/usr/bin/time) of listenkamm-cli on a list of four million
# short lines, less the list's size and the program's own (a run on a list
# of two lines), per line. Two shapes: every line a duplicate (1000 keys),
# the case each mode's figure in WorkInParts must hold against, and every
# line its own key; and an other list of four million keys beside the
# second, per line of that list less its size.
#
#   bench/mode-memory.sh          (lists in bench/data/ or $LISTENKAMM_BENCH_DATA)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${CLI:-$root/build/cli/listenkamm-cli}
data=${LISTENKAMM_BENCH_DATA:-$root/bench/data}
mkdir -p "$data"
dups="$data/mode-dups-4m.txt"
keys="$data/mode-keys-4m.txt"
other="$data/mode-other-4m.txt"
tiny="$data/mode-tiny.txt"
work="$data/mode-work.txt"
side="$data/mode-side.txt"
trap 'rm -f "$work" "$work.BAK" "$side" "$tiny" "$tiny.BAK"' EXIT
[[ -f $dups ]] || awk 'BEGIN { for (i = 0; i < 4000000; i++) printf "%07d\n", i % 1000 }' >"$dups"
[[ -f $keys ]] || awk 'BEGIN { for (i = 0; i < 4000000; i++) printf "%07d\n", i }' >"$keys"
[[ -f $other ]] || awk 'BEGIN { for (i = 0; i < 4000000; i++) printf "z%07d\n", i }' >"$other"
printf 'a\nb\n' >"$tiny"

# peak FILE [options]: the peak resident KiB of a run on a fresh copy of FILE.
peak() {
  local file=$1
  shift
  cp "$file" "$work"
  rm -f "$work.BAK" "$side"
  { /usr/bin/time -f %M "$cli" --quiet --force "$@" "$work" >/dev/null; } 2>&1 | tail -1
}
base=$( { /usr/bin/time -f %M "$cli" --quiet --force "$tiny" >/dev/null; } 2>&1 | tail -1)
lines=4000000
perLine() { # peak-KiB file-bytes: bytes per line beyond the file and the program
  awk -v p="$1" -v b="$base" -v s="$2" -v n="$lines" 'BEGIN { printf "%.1f", ((p - b) * 1024 - s) / n }'
}

printf '| mode | duplicates: bytes/line | own keys: bytes/line |\n|---|--:|--:|\n'
modes=("" "--keep last" "--unique-only" "--counts $side" "--removed $side"
  "--keep last --removed $side" "--unique-only --removed $side --counts $side.2")
for mode in "${modes[@]}"; do
  # shellcheck disable=SC2086
  d=$(peak "$dups" $mode)
  # shellcheck disable=SC2086
  k=$(peak "$keys" $mode)
  rm -f "$side.2"
  shown=${mode:-keep first}
  printf '| %s | %s | %s |\n' "${shown//$side/DATEI2}" "$(perLine "$d" "$(stat -c %s "$dups")")" \
    "$(perLine "$k" "$(stat -c %s "$keys")")"
done
plain=$(peak "$keys")
with=$(peak "$keys" -x "$other")
awk -v a="$plain" -v w="$with" -v s="$(stat -c %s "$other")" -v n="$lines" \
  'BEGIN { printf "other list: %.1f bytes per line besides its size\n", ((w - a) * 1024 - s) / n }'
