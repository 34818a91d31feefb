#!/usr/bin/env bash
# The peak memory of the run in parts against its limit, for three shapes of
# list: ten million lines of one byte (20 MB; the line count, not the bytes,
# is what the run must hold against), one line of 50 MB twice (100 MB), and
# the standard list of 24 MiB as UTF-16 (about 50 MB). Each runs once at each
# limit with --memory, on a fresh copy; the peak is the process's maximum
# resident set as /usr/bin/time reports it. Needs no root.
#
#   bench/parts-memory.sh [LIMITS...]        (default: 16M 32M 64M)
#
# CLI=path runs another build's listenkamm-cli (to compare with an older
# one); RULES="--keep last" (or any options) runs each under those rules; the
# lists live in bench/data/ (or $LISTENKAMM_BENCH_DATA).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
limits=("$@")
[[ ${#limits[@]} -gt 0 ]] || limits=(16M 32M 64M)
build=${BUILD_DIR:-$root/build}
data=${LISTENKAMM_BENCH_DATA:-$root/bench/data}
mkdir -p "$data"
if [[ -z ${CLI:-} ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j2 --target listgen listenkamm-cli >/dev/null
fi
cli=${CLI:-$build/cli/listenkamm-cli}

tiny="$data/tiny-10m-lines.txt"
long="$data/one-50mb-line-twice.txt"
utf16="$data/standard-24m-utf16.txt"
[[ -f $tiny ]] || awk 'BEGIN { srand(1); for (i = 0; i < 10000000; i++) printf "%c\n", 97 + int(rand() * 26) }' >"$tiny"
if [[ ! -f $long ]]; then
    line=$(mktemp "$data/line.XXXXXX")
    head -c 50000000 /dev/zero | tr '\0' 'x' >"$line"
    { cat "$line"; printf '\n'; cat "$line"; printf '\n'; } >"$long"
    rm -f "$line"
fi
if [[ ! -f $utf16 ]]; then
    [[ -x $build/bench/listgen ]] || cmake --build "$build" -j2 --target listgen >/dev/null
    std=$(mktemp "$data/std.XXXXXX")
    "$build/bench/listgen" "$std" 24 >/dev/null
    { printf '\xff\xfe'; iconv -c -f UTF-8 -t UTF-16LE "$std"; } >"$utf16"
    rm -f "$std"
fi

mib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
bytes() { numfmt --from=iec "$1"; }

work="$data/work.txt"
printf '| list | --memory | peak MiB | peak / limit | seconds |\n|---|--:|--:|--:|--:|\n'
for list in "$tiny" "$long" "$utf16"; do
    for limit in "${limits[@]}"; do
        cp "$list" "$work"
        rm -f "$work.BAK"
        # shellcheck disable=SC2086
        out=$( { /usr/bin/time -f '%M %e' "$cli" --quiet --memory "$limit" ${RULES:-} "$work" >/dev/null; } 2>&1 | tail -1)
        peak=$(( ${out%% *} * 1024 ))
        printf '| %s | %s | %s | %s | %s |\n' "$(basename "$list")" "$limit" "$(mib "$peak")" \
            "$(awk -v p="$peak" -v l="$(bytes "$limit")" 'BEGIN { printf "%.2f", p / l }')" "${out##* }"
    done
done
rm -f "$work" "$work.BAK"
