#!/usr/bin/env bash
# The run in parts under each rule of which line stays: the default (the
# first line of each key), --keep last and --unique-only, all under the same
# --memory limit, one after the other round by round, each on a fresh copy
# of the list; prints the median seconds, the ratios to the default and the
# process's peak resident memory. Needs no root.
#
#   bench/parts-keep.sh [ROUNDS] [LIMIT] [LIST]   (defaults: 3, 256M, the standard 1 GiB list)
#
# The copies, named after the list, go beside it (or into
# $LISTENKAMM_BENCH_WORK) and are removed afterwards; CLI=path runs another build's listenkamm-cli.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-3}
limit=${2:-256M}
build=${BUILD_DIR:-$root/build}
data=${LISTENKAMM_BENCH_DATA:-$root/bench/data}
list=${3:-$data/list-1024m.txt}
if [[ -z ${CLI:-} ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j2 --target listgen listenkamm-cli >/dev/null
    [[ -f $list ]] || { mkdir -p "$data"; "$build/bench/listgen" "$list" 1024 >/dev/null; }
fi
cli=${CLI:-$build/cli/listenkamm-cli}
workdir=${LISTENKAMM_BENCH_WORK:-$(dirname "$list")}
work=$(mktemp "$workdir/$(basename "$list" .txt)-work.XXXXXX.txt")
rss=$(mktemp)
trap 'rm -f "$work" "$work.BAK" "$rss"' EXIT

modes=(first last unique)
declare -A args=([first]="" [last]="--keep last" [unique]="--unique-only")
declare -A times peaks
for ((r = 1; r <= rounds; r++)); do
    for mode in "${modes[@]}"; do
        rm -f "$work" "$work.BAK"
        cp "$list" "$work"
        sync
        t0=$(date +%s.%N)
        # shellcheck disable=SC2086
        /usr/bin/time -f %M -o "$rss" "$cli" --quiet --memory "$limit" ${args[$mode]} "$work" >/dev/null
        t1=$(date +%s.%N)
        t=$(echo "$t1 - $t0" | bc -l)
        times[$mode]+="$t "
        k=$(tail -1 "$rss")
        ((k > ${peaks[$mode]:-0})) && peaks[$mode]=$k
        printf 'Runde %d, %-7s %8.2f s\n' "$r" "$mode" "$t" >&2
    done
done

median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
printf '\nListe: %s (%d Bytes), --memory %s, %d Runden, Median\n' "$list" "$(stat -c %s "$list")" "$limit" "$rounds"
printf 'Last: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
base=$(echo "${times[first]}" | median)
for mode in "${modes[@]}"; do
    m=$(echo "${times[$mode]}" | median)
    printf '%-8s %8.2f s  %5.2f x  Spitze Prozess %6d MiB\n' "$mode" "$m" "$(echo "$m / $base" | bc -l)" \
        "$((${peaks[$mode]} >> 10))"
done
