#!/usr/bin/env bash
# A run against other lists (-x) beside the same run without them: the
# standard 1 GiB list against two other lists of about 50 MiB each, one cut
# from the list (every 20th line, LF: its keys match) and one of lines the
# list does not hold. Measured alternately in one session, on fresh copies,
# warm (the list in the page cache).
#
#   bench/exclude.sh [ROUNDS] [LIST]      (defaults: 5 rounds, bench/data/list-1024m.txt)
# Copies and other lists go next to LIST as exclude25-*.txt and are removed afterwards.
# OTHER_MIB=13 makes each other list that large instead (about 10 % of a
# 256 MiB list together). MEMORY=64M runs both with --memory 64M: a list larger than that goes in
# parts, the other lists' keys among its own; the peaks are then told
# against that limit.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
list=${2:-$root/bench/data/list-1024m.txt}
cli=${CLI:-$root/build/cli/listenkamm-cli}
data=$(dirname "$list")
work="$data/exclude25-work.txt"
matching="$data/exclude25-matching.txt"
other="$data/exclude25-other.txt"
share=$((${OTHER_MIB:-50} << 20))
trap 'rm -f "$work" "$work.BAK" "$matching" "$other"' EXIT

# head ends the pipes early: their writers' SIGPIPE is no failure here.
set +o pipefail
awk 'NR % 20 == 0' "$list" | tr -d '\r' | head -c $share | sed '$d' >"$matching"
awk 'NR % 20 == 10 { print "z" $0 }' "$list" | head -c $share | sed '$d' >"$other"
set -o pipefail
echo "andere Listen: $(stat -c %s "$matching") + $(stat -c %s "$other") Bytes," \
  "$(cat "$matching" "$other" | wc -l) Zeilen; Liste: $(wc -l <"$list") Zeilen" >&2

# run_once [options]: "seconds peak-kib" of a run on a fresh copy.
run_once() {
  rm -f "$work" "$work.BAK"
  cp "$list" "$work"
  sync
  local t0 t1 peak
  t0=$(date +%s.%N)
  peak=$( { /usr/bin/time -f %M "$cli" --quiet ${MEMORY:+--memory "$MEMORY"} "$@" "$work" >/dev/null; } 2>&1 | tail -1)
  t1=$(date +%s.%N)
  echo "$(echo "$t1 - $t0" | bc -l) $peak"
}

median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

plain=() excluded=() plainPeak=() excludedPeak=()
for ((r = 1; r <= rounds; ++r)); do
  read -r t m < <(run_once)
  plain+=("$t") plainPeak+=("$m")
  read -r t m < <(run_once -x "$matching" -x "$other")
  excluded+=("$t") excludedPeak+=("$m")
  echo "Runde $r: ohne ${plain[-1]} s, mit ${excluded[-1]} s" >&2
done
p=$(printf '%s\n' "${plain[@]}" | median)
e=$(printf '%s\n' "${excluded[@]}" | median)
pm=$(printf '%s\n' "${plainPeak[@]}" | median)
em=$(printf '%s\n' "${excludedPeak[@]}" | median)
printf 'Median ohne andere Listen: %.2f s, mit: %.2f s, Verhältnis %.2f (Ziel: höchstens 1,3)\n' \
  "$p" "$e" "$(echo "$e / $p" | bc -l)"
printf 'Spitzenspeicher ohne: %d MiB, mit: %d MiB\n' $((pm / 1024)) $((em / 1024))
if [[ -n ${MEMORY:-} ]]; then
  limit=$(numfmt --from=iec "$MEMORY")
  printf 'Spitze / Grenze (--memory %s): ohne %.2f, mit %.2f\n' "$MEMORY" \
    "$(echo "$pm * 1024 / $limit" | bc -l)" "$(echo "$em * 1024 / $limit" | bc -l)"
fi
