#!/usr/bin/env bash
# The core's whole run (read, filter, backup, write, flush) on a generated
# 1 GiB list, against copying the same file with a flush to disk. The two are
# measured alternately in the same session, because the disk is noisy.
#
#   bench/run-core.sh [ROUNDS] [SIZE_MIB]      (defaults: 3 rounds, 1024 MiB)
# Builds into build/ if needed; the list lives in bench/data/ (or $LISTENKAMM_BENCH_DATA).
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
bytes=$(stat -c %s "$list")
work="$data/work.txt"

copy_once() {
  rm -f "$data/copy.out"
  local t0 t1
  t0=$(date +%s.%N)
  dd if="$list" of="$data/copy.out" bs=16M conv=fsync status=none
  t1=$(date +%s.%N)
  rm -f "$data/copy.out"
  echo "$t1 - $t0" | bc -l
}

core_once() {
  rm -f "$work" "$work.BAK"
  cp "$list" "$work"
  sync
  local out
  out=$("$build/bench/core_bench" "$work" "$@")
  rm -f "$work" "$work.BAK"
  echo "$out"
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

copies=() ; sens=() ; insens=() ; peak=0
for ((r = 1; r <= rounds; r++)); do
  copies+=("$(copy_once)")
  read -r t m < <(core_once --case-sensitive); sens+=("$t"); ((m > peak)) && peak=$m
  copies+=("$(copy_once)")
  read -r t m < <(core_once); insens+=("$t"); ((m > peak)) && peak=$m
  echo "Runde $r: Kopie ${copies[-2]} / ${copies[-1]} s, mit Gross/klein ${sens[-1]} s, ohne ${insens[-1]} s" >&2
done

c=$(printf '%s\n' "${copies[@]}" | median)
s=$(printf '%s\n' "${sens[@]}" | median)
i=$(printf '%s\n' "${insens[@]}" | median)
printf '\nListe: %s (%d Bytes, %d Runden, Median)\n' "$list" "$bytes" "$rounds"
printf '%-40s %8.2f s\n' "Kopie mit Flush (dd bs=16M conv=fsync)" "$c"
printf '%-40s %8.2f s  %5.2f x Kopie (Ziel <= 3)\n' "Lauf, Gross/klein unterschieden" "$s" "$(echo "$s / $c" | bc -l)"
printf '%-40s %8.2f s  %5.2f x Kopie (Ziel <= 3)\n' "Lauf, Gross/klein gleich" "$i" "$(echo "$i / $c" | bc -l)"
printf '%-40s %8.2f    (Ziel <= 1.5)\n' "ohne / mit Unterscheidung" "$(echo "$i / $s" | bc -l)"
printf '%-40s %8.2f    (Ziel <= 1.5)\n' "Spitzenspeicher / Dateigroesse" "$(echo "$peak / $bytes" | bc -l)"
