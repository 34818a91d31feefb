#!/usr/bin/env bash
# The search for similar entries against the plain run on the same list: a
# million German customer rows of about 100 bytes (build/bench/customer_rows,
# with known duplicates), measured alternately in one session, each on a fresh
# copy, with the peak resident memory of each and the processor time (user +
# system) each took, which other programs on the machine change less than
# the wall time.
#
#   bench/similar.sh [ROUNDS] [ROWS]      (defaults: 3 rounds, 1000000 rows)
# Builds into build/ if needed; the list lives in bench/data/ (or $LISTENKAMM_BENCH_DATA).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-3}
rows=${2:-1000000}
build=${BUILD_DIR:-$root/build}
data=${LISTENKAMM_BENCH_DATA:-$root/bench/data}
mkdir -p "$data"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j2 --target customer_rows listenkamm-cli >/dev/null
cli=$build/cli/listenkamm-cli
list="$data/customers-$rows.txt"
[[ -f "$list" ]] || "$build/bench/customer_rows" "$list" "$rows"
bytes=$(stat -L -c %s "$list")
lines=$(wc -l <"$list")
work="$data/work.txt"

plain=()
similar=()
plain_cpu=()
similar_cpu=()
plain_rss=0
similar_rss=0
for ((r = 1; r <= rounds; r++)); do
  cp "$list" "$work"
  rm -f "$work.BAK"
  read -r s kb u k < <(/usr/bin/time -f "%e %M %U %S" "$cli" --quiet "$work" 2>&1 >/dev/null | tail -1)
  plain+=("$s")
  plain_cpu+=("$(awk -v u="$u" -v k="$k" 'BEGIN {print u + k}')")
  ((kb > plain_rss)) && plain_rss=$kb
  read -r s kb u k < <(/usr/bin/time -f "%e %M %U %S" "$cli" --quiet --force --similar \
    "$data/groups.csv" "$list" 2>&1 >/dev/null | tail -1)
  similar+=("$s")
  similar_cpu+=("$(awk -v u="$u" -v k="$k" 'BEGIN {print u + k}')")
  ((kb > similar_rss)) && similar_rss=$kb
  echo "Runde $r: normaler Lauf ${plain[-1]} s (CPU ${plain_cpu[-1]} s)," \
    "ähnliche Einträge ${similar[-1]} s (CPU ${similar_cpu[-1]} s)"
done
rm -f "$work" "$work.BAK"
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
p=$(median "${plain[@]}")
q=$(median "${similar[@]}")
pc=$(median "${plain_cpu[@]}")
qc=$(median "${similar_cpu[@]}")
budget=$((3 * bytes + 64 * lines))
echo "Liste: $bytes Bytes, $lines Zeilen; $(tail -n +2 "$data/groups.csv" | wc -l) Zeilen in Gruppen"
awk -v p="$p" -v q="$q" 'BEGIN {printf "Median: normal %.2f s, ähnliche %.2f s: %.1f × (Ziel: höchstens 20 ×)\n", p, q, q / p}'
awk -v p="$pc" -v q="$qc" 'BEGIN {printf "CPU (user + sys), Median: normal %.2f s, ähnliche %.2f s: %.1f ×\n", p, q, q / p}'
awk -v m="$similar_rss" -v b="$budget" -v n="$plain_rss" 'BEGIN {
  printf "Speicher: ähnliche %.0f MiB, normal %.0f MiB; Grenze 3 × Liste + 64 B je Zeile = %.0f MiB: %.2f davon\n",
    m / 1024, n / 1024, b / 1048576, m * 1024 / b }'
