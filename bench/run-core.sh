#!/usr/bin/env bash
# The core's whole run (read, filter, backup, write, flush) on a generated
# 1 GiB list, against copying the same file with a flush to disk. The two are
# measured alternately in the same session, because the disk is noisy: each
# once with the list in the page cache (warm) and once with the page cache
# dropped before the run (cold: the list comes from the disk).
#
#   bench/run-core.sh [ROUNDS] [SIZE_MIB]      (defaults: 3 rounds, 1024 MiB)
# Builds into build/ if needed; the list lives in bench/data/ (or $LISTENKAMM_BENCH_DATA).
# Dropping the page cache takes root; without it only the warm figures are taken.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-3}
size=${2:-1024}
build=${BUILD_DIR:-$root/build}
data=${LISTENKAMM_BENCH_DATA:-$root/bench/data}
mkdir -p "$data"
"$root/scripts/deps" --bench
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target listgen core_bench >/dev/null
list="$data/list-${size}m.txt"
[[ -f "$list" ]] || "$build/bench/listgen" "$list" "$size"
bytes=$(stat -L -c %s "$list")
work="$data/work.txt"

drop_cache() { sync && echo 3 >/proc/sys/vm/drop_caches; }
temperatures=(warm)
if ((EUID == 0)) && drop_cache 2>/dev/null; then
  temperatures+=(cold)
else
  echo "Kalter Cache nicht messbar: den Seitencache leeren darf nur root" \
    "(/proc/sys/vm/drop_caches); nur warme Zahlen." >&2
fi

# copy_once warm|cold: seconds for the flushed copy.
copy_once() {
  rm -f "$data/copy.out"
  if [[ $1 == cold ]]; then
    drop_cache
  else
    cat "$list" >/dev/null
  fi
  local t0 t1
  t0=$(date +%s.%N)
  dd if="$list" of="$data/copy.out" bs=16M conv=fsync status=none
  t1=$(date +%s.%N)
  rm -f "$data/copy.out"
  echo "$t1 - $t0" | bc -l
}

# core_once warm|cold [core_bench options]: "seconds peak-bytes" of a run on a
# fresh copy, which the copying leaves in the page cache (warm).
core_once() {
  local temperature=$1
  shift
  rm -f "$work" "$work.BAK"
  cp "$list" "$work"
  sync
  [[ $temperature == cold ]] && drop_cache
  local out
  out=$("$build/bench/core_bench" "$work" "$@")
  rm -f "$work" "$work.BAK"
  echo "$out"
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

declare -A copies sens insens
peak=0
for ((r = 1; r <= rounds; r++)); do
  for t in "${temperatures[@]}"; do
    copies[$t]+=" $(copy_once "$t")"
    read -r s m < <(core_once "$t" --case-sensitive)
    sens[$t]+=" $s"
    ((m > peak)) && peak=$m
    copies[$t]+=" $(copy_once "$t")"
    read -r i m < <(core_once "$t")
    insens[$t]+=" $i"
    ((m > peak)) && peak=$m
    echo "Runde $r, $t: mit Gross/klein $s s, ohne $i s" >&2
  done
done

printf '\nListe: %s (%d Bytes, %d Runden, Median)\n' "$list" "$bytes" "$rounds"
for t in "${temperatures[@]}"; do
  c=$(printf '%s\n' ${copies[$t]} | median)
  s=$(printf '%s\n' ${sens[$t]} | median)
  i=$(printf '%s\n' ${insens[$t]} | median)
  [[ $t == warm ]] && label="Cache warm" || label="Cache kalt (vor jedem Lauf geleert)"
  printf '\n%s\n' "$label"
  printf '%-40s %8.2f s\n' "Kopie mit Flush (dd bs=16M conv=fsync)" "$c"
  printf '%-40s %8.2f s  %5.2f x Kopie (Ziel <= 3)\n' "Lauf, Gross/klein unterschieden" "$s" "$(echo "$s / $c" | bc -l)"
  printf '%-40s %8.2f s  %5.2f x Kopie (Ziel <= 3)\n' "Lauf, Gross/klein gleich" "$i" "$(echo "$i / $c" | bc -l)"
  printf '%-40s %8.2f    (Ziel <= 1.5)\n' "ohne / mit Unterscheidung" "$(echo "$i / $s" | bc -l)"
done
printf '\n%-40s %8.2f    (Ziel <= 1.5)\n' "Spitzenspeicher / Dateigroesse" "$(echo "$peak / $bytes" | bc -l)"
