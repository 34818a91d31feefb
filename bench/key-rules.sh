#!/usr/bin/env bash
# The key rules against the plain run (the whole line, ignoring case), each
# rule right after a plain run on a fresh copy of the same list, round after
# round, warm; then the medians' ratios of the wall time and of the processor
# time (user and system, all threads), and each rule's peak memory against
# the list plus 24 bytes per line. On a machine shared with other work the
# processor time is the steadier figure.
#
#   bench/key-rules.sh [ROUNDS] [LIST] [LIST3]      (default: 3 rounds)
#
# LIST is the standard list (listgen LIST 1024); LIST3 one of three columns
# for every line (listgen LIST3 1024 --three-columns), for --key 2,3, which
# stops at the standard list's lines of two columns: without it, --key 1,2
# stands in. CORE_BENCH="A B" measures several builds of core_bench in the
# same rounds, each against its own plain runs; WORK is the copy's path
# (bench/data/work.txt by default; its folder needs twice the list's size).
# RULES="A|B" measures these rules only (options as for core_bench, rules
# apart by |), say the spellings alone while working on them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-3}
data=${LISTENKAMM_BENCH_DATA:-$root/bench/data}
list=${2:-$data/list-1024m.txt}
list3=${3:-}
read -r -a benches <<<"${CORE_BENCH:-$root/build/bench/core_bench}"
work=${WORK:-$data/work.txt}

rules=("--key 1,2 --ignore-blanks" "--keep-last" "--unique-only"
  "--fold-umlauts --ignore-accents --ignore-punctuation")
if [[ -n ${RULES:-} ]]; then
  IFS='|' read -r -a rules <<<"$RULES"
fi

# once BENCH LIST [options]: "seconds peak-bytes cpu-seconds" of a run on a
# fresh copy.
once() {
  local bench=$1 from=$2
  shift 2
  rm -f "$work" "$work.BAK"
  cp "$from" "$work"
  sync
  local out cpu
  out=$(/usr/bin/time -f "%U %S" -o "$work.time" "$bench" "$work" "$@")
  cpu=$(awk '{print $1 + $2}' "$work.time")
  rm -f "$work" "$work.BAK" "$work.time"
  echo "$out $cpu"
}

median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

declare -A times cpus peaks
measure() { # bench list label [options]
  local bench=$1 from=$2 label=$3
  shift 3
  local s m c
  read -r s m c < <(once "$bench" "$from" "$@")
  times[$bench|$label]+=" $s"
  cpus[$bench|$label]+=" $c"
  ((m > ${peaks[$bench|$label]:-0})) && peaks[$bench|$label]=$m
  echo "$bench $label: $s s, cpu $c s, $m B" >&2
}

for ((r = 1; r <= rounds; r++)); do
  for bench in "${benches[@]}"; do
    for rule in "${rules[@]}"; do
      measure "$bench" "$list" plain
      # shellcheck disable=SC2086
      measure "$bench" "$list" "$rule" $rule
    done
    if [[ -n $list3 ]]; then
      measure "$bench" "$list3" "plain, three columns"
      measure "$bench" "$list3" "--key 2,3 --ignore-blanks" --key 2,3 --ignore-blanks
    fi
  done
done

budget() { # list: its size plus 24 bytes per line
  echo $(($(stat -L -c %s "$1") + 24 * $(wc -l <"$1")))
}
for bench in "${benches[@]}"; do
  echo "$bench"
  plain=$(median <<<"${times[$bench|plain]}")
  plainCpu=$(median <<<"${cpus[$bench|plain]}")
  b=$(budget "$list")
  printf '  %-55s %7.2f s, cpu %6.2f s   peak %.2f of list + 24 B/line\n' plain "$plain" \
    "$plainCpu" "$(echo "${peaks[$bench|plain]} / $b" | bc -l)"
  for rule in "${rules[@]}"; do
    t=$(median <<<"${times[$bench|$rule]}")
    c=$(median <<<"${cpus[$bench|$rule]}")
    printf '  %-55s %7.2f s = %.2f x plain, cpu %.2f x   peak %.2f\n' "$rule" "$t" \
      "$(echo "$t / $plain" | bc -l)" "$(echo "$c / $plainCpu" | bc -l)" \
      "$(echo "${peaks[$bench|$rule]} / $b" | bc -l)"
  done
  if [[ -n $list3 ]]; then
    plain3=$(median <<<"${times[$bench|plain, three columns]}")
    plain3Cpu=$(median <<<"${cpus[$bench|plain, three columns]}")
    t=$(median <<<"${times[$bench|--key 2,3 --ignore-blanks]}")
    c=$(median <<<"${cpus[$bench|--key 2,3 --ignore-blanks]}")
    b=$(budget "$list3")
    printf '  %-55s %7.2f s, cpu %6.2f s   peak %.2f\n' "plain, three columns" "$plain3" \
      "$plain3Cpu" "$(echo "${peaks[$bench|plain, three columns]} / $b" | bc -l)"
    printf '  %-55s %7.2f s = %.2f x plain, cpu %.2f x   peak %.2f\n' \
      "--key 2,3 --ignore-blanks" "$t" "$(echo "$t / $plain3" | bc -l)" \
      "$(echo "$c / $plain3Cpu" | bc -l)" \
      "$(echo "${peaks[$bench|--key 2,3 --ignore-blanks]} / $b" | bc -l)"
  fi
done
