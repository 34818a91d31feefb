#!/usr/bin/env bash
# Runs the benchmark list through the main window (offscreen) and through the
# core with a view that does nothing, alternately, and prints the ratio of the
# median times (target: at most 1.25) and how fast the window answered input
# while it walked the lines (target: within 100 ms).
#
#   bench/gui/window_vs_core.sh [LIST [ROUNDS]]
#
# LIST defaults to $LISTENKAMM_BENCH_LIST, else to the standard 1 GiB list,
# made with listgen in bench/data/ (or $LISTENKAMM_BENCH_DATA) when missing; it
# is copied before every run (a run replaces the file). BUILD_DIR defaults to
# build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
list=${1:-${LISTENKAMM_BENCH_LIST:-}}
rounds=${2:-3}
core_bench="$build/bench/core_bench"
window_bench="$build/bench/gui/window_bench"
for exe in "$core_bench" "$window_bench" "$build/bench/listgen"; do
  [[ -x "$exe" ]] || { echo "fehlt: $exe (erst bauen)" >&2; exit 1; }
done
if [[ -z $list ]]; then
  data=${LISTENKAMM_BENCH_DATA:-$root/bench/data}
  mkdir -p "$data"
  list=$data/list-1024m.txt
  [[ -f $list ]] || "$build/bench/listgen" "$list" 1024
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/listenkamm-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export QT_QPA_PLATFORM=offscreen

fresh_copy() {
  rm -f "$scratch/list.txt" "$scratch/list.txt.BAK"
  cp "$list" "$scratch/list.txt"
  sync "$scratch/list.txt" 2>/dev/null || true
}

core_times=()
window_times=()
echo "Runde  Kern[s]  Fenster[s]  Fenster/Kern  max.Eingabe-Latenz beim Durchlauf[ms]  Lesen[ms]  Schreiben[ms]  Eingaben  bei Zeile"
for ((r = 1; r <= rounds; r++)); do
  fresh_copy
  core=$("$core_bench" "$scratch/list.txt" | awk '{print $1}')
  fresh_copy
  read -r win latency readms writems inputs worst < <("$window_bench" "$scratch/list.txt")
  core_times+=("$core")
  window_times+=("$win")
  printf "%5d  %7.3f  %10.3f  %12.3f  %37s  %9s  %13s  %8s  %9s\n" "$r" "$core" "$win" \
    "$(awk -v a="$win" -v b="$core" 'BEGIN{print a/b}')" "$latency" "$readms" "$writems" "$inputs" "$worst"
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END{print (NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2}'; }
mc=$(median "${core_times[@]}")
mw=$(median "${window_times[@]}")
printf "Median: Kern %.3f s, Fenster %.3f s, Verhältnis %.3f (Ziel <= 1.25)\n" "$mc" "$mw" \
  "$(awk -v a="$mw" -v b="$mc" 'BEGIN{print a/b}')"
