#!/usr/bin/env bash
# A list larger than the memory a run may use: listenkamm-cli in a memory
# cgroup (version 1) with a limit, where it works through the list in parts,
# against the same run without a limit, where it holds the list in memory.
# The two run alternately, round by round, each on a fresh copy of the list;
# both results must be the same bytes. Needs root (it makes the cgroups).
#
#   bench/bounded-memory.sh [ROUNDS] [SIZE_MIB] [LIMIT_MIB] [parts-only]
#                                       (defaults: 3 rounds, 1024 MiB, 512 MiB)
# parts-only skips the run without a limit (for a list larger than this
# machine's memory), filters the generated list itself instead of a copy and
# removes it afterwards, to spare the disk. The list lives in bench/data/ (or
# $LISTENKAMM_BENCH_DATA).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-3}
size=${2:-1024}
limit=${3:-512}
only=${4:-}
build=${BUILD_DIR:-$root/build}
data=${LISTENKAMM_BENCH_DATA:-$root/bench/data}
cgroups=/sys/fs/cgroup/memory
[[ -w $cgroups ]] || { echo "keine beschreibbare cgroup v1 unter $cgroups (als root starten)" >&2; exit 1; }
mkdir -p "$data"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target listgen listenkamm-cli >/dev/null
cli="$build/cli/listenkamm-cli"
list="$data/list-${size}m.txt"
[[ -f "$list" ]] || "$build/bench/listgen" "$list" "$size" >/dev/null
work="$data/work.txt"
[[ $only == parts-only ]] && work=$list

limited="$cgroups/listenkamm-bench-limited-$$"
free="$cgroups/listenkamm-bench-free-$$"
mkdir "$limited" "$free"
cleanup() {
  rm -f "$work" "$work.BAK" "$data/result-memory.txt" "$data/rss.txt"
  rmdir "$limited" "$free" 2>/dev/null || true
}
trap cleanup EXIT
echo $((limit << 20)) >"$limited/memory.limit_in_bytes"
# No swap on this machine; where there is some, the limit holds for it too.
[[ -f "$limited/memory.memsw.limit_in_bytes" ]] &&
  echo $((limit << 20)) >"$limited/memory.memsw.limit_in_bytes" 2>/dev/null || true

# Runs the command line on a fresh copy in the cgroup; prints seconds, the
# cgroup's peak memory (with the file cache it was charged for) and the
# process's peak resident memory, in MiB.
run_in() {
  local group=$1
  if [[ $work != "$list" ]]; then
    rm -f "$work" "$work.BAK"
    cp "$list" "$work"
    sync
  fi
  echo 0 >"$group/memory.max_usage_in_bytes"
  local t0 t1
  t0=$(date +%s.%N)
  sh -c 'echo $$ > "$1/cgroup.procs" && exec /usr/bin/time -f %M -o "$4" "$2" --quiet "$3"' \
    sh "$group" "$cli" "$work" "$data/rss.txt" >/dev/null
  t1=$(date +%s.%N)
  echo "$(echo "$t1 - $t0" | bc -l) $(($(cat "$group/memory.max_usage_in_bytes") >> 20))" \
    "$(($(tail -1 "$data/rss.txt") >> 10))"
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

bytes=$(stat -c %s "$list")
inmem=() ; parts=() ; peakMem=0 ; peakParts=0 ; rssMem=0 ; rssParts=0
for ((r = 1; r <= rounds; r++)); do
  if [[ $only != parts-only ]]; then
    read -r t m k < <(run_in "$free"); inmem+=("$t")
    ((m > peakMem)) && peakMem=$m; ((k > rssMem)) && rssMem=$k
    mv "$work" "$data/result-memory.txt"
  fi
  read -r t m k < <(run_in "$limited"); parts+=("$t")
  ((m > peakParts)) && peakParts=$m; ((k > rssParts)) && rssParts=$k
  if [[ $only != parts-only ]]; then
    cmp -s "$work" "$data/result-memory.txt" || { echo "Runde $r: Ergebnisse verschieden!" >&2; exit 1; }
    echo "Runde $r: im Speicher ${inmem[-1]} s, in Teilen ${parts[-1]} s" >&2
  else
    echo "Runde $r: in Teilen ${parts[-1]} s" >&2
  fi
done

printf '\nListe: %s (%d Bytes, %d Runden, Median), Grenze %d MiB\n' "$list" "$bytes" "$rounds" "$limit"
printf 'Last: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
p=$(printf '%s\n' "${parts[@]}" | median)
printf '%-36s %8.2f s  Spitze cgroup %6d MiB, Prozess %6d MiB\n' "in Teilen (cgroup $limit MiB)" \
  "$p" "$peakParts" "$rssParts"
if [[ $only != parts-only ]]; then
  m=$(printf '%s\n' "${inmem[@]}" | median)
  printf '%-36s %8.2f s  Spitze cgroup %6d MiB, Prozess %6d MiB\n' "im Speicher (ohne Grenze)" \
    "$m" "$peakMem" "$rssMem"
  printf '%-36s %8.2f x (Ziel <= 4)\n' "in Teilen / im Speicher" "$(echo "$p / $m" | bc -l)"
fi
