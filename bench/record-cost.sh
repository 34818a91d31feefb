#!/usr/bin/env bash
# What recording the removed lines costs a whole run (read, filter, backup,
# write, flush): runs with and without it, alternately on fresh copies of the
# same generated list, in one session.
#
#   bench/record-cost.sh [ROUNDS] [SIZE_MIB]      (defaults: 3 rounds, 1024 MiB)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-3}
size=${2:-1024}
build=${BUILD_DIR:-$root/build}
data=${LISTENKAMM_BENCH_DATA:-$root/bench/data}
mkdir -p "$data"
cmake --build "$build" -j"$(nproc)" --target listgen core_bench >/dev/null
list="$data/list-${size}m.txt"
[[ -f "$list" ]] || "$build/bench/listgen" "$list" "$size"
work="$data/work.txt"

once() {
  rm -f "$work" "$work.BAK"
  cp "$list" "$work"
  sync
  "$build/bench/core_bench" "$work" "$@"
  rm -f "$work" "$work.BAK"
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

for mode in "" "--case-sensitive"; do
  plain=() ; rec=() ; peakPlain=0 ; peakRec=0
  for ((r = 1; r <= rounds; r++)); do
    read -r t m < <(once $mode); plain+=("$t"); ((m > peakPlain)) && peakPlain=$m
    read -r t m < <(once $mode --record-removed); rec+=("$t"); ((m > peakRec)) && peakRec=$m
    echo "Runde $r ${mode:-(ohne Gross/klein)}: ohne ${plain[-1]} s, mit Aufzeichnung ${rec[-1]} s" >&2
  done
  p=$(printf '%s\n' "${plain[@]}" | median)
  q=$(printf '%s\n' "${rec[@]}" | median)
  printf '%-22s ohne %6.2f s  mit %6.2f s  = %5.3f x (Ziel <= 1.10); Spitze %d / %d MiB\n' \
    "${mode:-ohne Gross/klein}" "$p" "$q" "$(echo "$q / $p" | bc -l)" \
    $((peakPlain >> 20)) $((peakRec >> 20))
done
