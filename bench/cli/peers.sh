#!/usr/bin/env bash
# Measures listenkamm-cli against the usual command-line ways of removing
# duplicate lines, in one session and on the same list.
#
#   bench/cli/peers.sh [--build DIR] [--list FILE] [--size MIB] [--work DIR] [--runs N]
#                      [--slow-runs N]
#
#   --build DIR      build folder with cli/listenkamm-cli and bench/listgen (default: build)
#   --list FILE      the list (default: $LISTENKAMM_BENCH_LIST, else a list made with
#                    listgen in the work folder)
#   --size MIB       the size of that generated list (default 1024)
#   --work DIR       scratch folder, needs about three times the list's size
#                    (default: ${TMPDIR:-/tmp}/listenkamm-peers)
#   --runs N         runs of listenkamm-cli and of the flushed copy (default 3)
#   --slow-runs N    runs of each peer (default 1; perl, awk and python take minutes)
#
# Every command writes its result to a file in the work folder and flushes it
# to disk before it counts as done; listenkamm-cli does so itself. Each run of
# listenkamm-cli filters a fresh, flushed copy of the list, made outside the
# timed command. Peak memory is the maximum resident set size that
# /usr/bin/time reports for the same runs.
#
# Every command runs with the list in the page cache (warm) and, as root,
# again with the page cache dropped before each run (cold), so that the list
# comes from the disk; without root only the warm figures are taken.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
# The peers' fastest setting: bytes, not characters.
export LC_ALL=C
build=$root/build
list=${LISTENKAMM_BENCH_LIST:-}
size_mib=1024
work=${TMPDIR:-/tmp}/listenkamm-peers
runs=3
slow_runs=1
while (($#)); do
  case $1 in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --list) list=$2; shift 2 ;;
    --size) size_mib=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --slow-runs) slow_runs=$2; shift 2 ;;
    *) echo "unbekanntes Argument: $1" >&2; exit 64 ;;
  esac
done

cli=$build/cli/listenkamm-cli
for tool in hyperfine /usr/bin/time perl mawk gawk python3 dd sort "$cli"; do
  if ! command -v "$tool" >/dev/null; then
    echo "fehlt: $tool (scripts/deps --bench, scripts/build)" >&2
    exit 1
  fi
done

mkdir -p "$work"
work=$(cd "$work" && pwd)
if [[ -z $list ]]; then
  list=$work/list-${size_mib}m.txt
  if [[ ! -f $list ]]; then
    "$build/bench/listgen" "$list" "$size_mib"
  fi
fi
if [[ ! -f $list ]]; then
  echo "keine Liste: $list" >&2
  exit 66
fi
list=$(cd "$(dirname "$list")" && pwd)/$(basename "$list")
size=$(stat -L -c %s "$list")
results=$work/results
rm -rf "$results"
mkdir -p "$results"

drop_cache="sync && echo 3 >/proc/sys/vm/drop_caches"
temperatures=(warm)
if ((EUID == 0)) && sh -c "$drop_cache" 2>/dev/null; then
  temperatures+=(cold)
else
  echo "Kalter Cache nicht messbar: den Seitencache leeren darf nur root" \
    "(/proc/sys/vm/drop_caches); nur warme Zahlen." >&2
fi

out=$work/out.txt
copy=$work/cli.txt
python_set=$work/set.py
trap 'rm -f "$out" "$copy" "$copy.BAK" "$python_set"' EXIT
q() { printf '%q' "$1"; }

# name, kind (floor, listenkamm, peer, reference), runs, prepare, command,
# once per temperature: warm, the list read into the page cache after
# prepare; cold, the page cache dropped after it. The command's own process
# is measured by /usr/bin/time; the sync after it flushes its output file.
measure() {
  local name=$1 kind=$2 n=$3 prepare=$4 command=$5
  local t id before
  for t in "${temperatures[@]}"; do
    id=$name-$t
    if [[ $t == warm ]]; then
      before="$prepare && cat $(q "$list") >/dev/null"
    else
      before="$prepare && $drop_cache"
    fi
    : >"$results/$id.mem"
    echo "== $name ($t)" >&2
    hyperfine --runs "$n" --style basic --command-name "$id" \
      --prepare "$before" --export-json "$results/$id.json" \
      "/usr/bin/time -a -o $(q "$results/$id.mem") -f %M $command" >&2
    echo "$name $kind $t" >>"$results/order"
  done
}

clean_out="rm -f $(q "$out")"
fresh_copy="rm -f $(q "$copy") $(q "$copy.BAK") && cp $(q "$list") $(q "$copy") && sync $(q "$copy")"
cat >"$python_set" <<'PY'
import sys
seen = set()
write = sys.stdout.buffer.write
for line in sys.stdin.buffer:
    if line not in seen:
        seen.add(line)
        write(line)
PY
python=python3
if [[ -x /usr/bin/python3 ]]; then
  python=/usr/bin/python3 # the system's, not a version manager's wrapper
fi

measure "dd-fsync" floor "$runs" "$clean_out" \
  "dd if=$(q "$list") of=$(q "$out") bs=16M conv=fsync status=none"
measure "listenkamm-cli-case-sensitive" listenkamm "$runs" "$fresh_copy" \
  "$(q "$cli") --quiet --case-sensitive $(q "$copy") >/dev/null"
measure "listenkamm-cli" listenkamm "$runs" "$fresh_copy" "$(q "$cli") --quiet $(q "$copy") >/dev/null"
measure "perl" peer "$slow_runs" "$clean_out" \
  "perl -ne 'print unless \$s{\$_}++' $(q "$list") > $(q "$out") && sync $(q "$out")"
measure "mawk" peer "$slow_runs" "$clean_out" \
  "mawk '!a[\$0]++' $(q "$list") > $(q "$out") && sync $(q "$out")"
measure "gawk" peer "$slow_runs" "$clean_out" \
  "gawk '!a[\$0]++' $(q "$list") > $(q "$out") && sync $(q "$out")"
measure "python3-set" peer "$slow_runs" "$clean_out" \
  "$python $(q "$python_set") < $(q "$list") > $(q "$out") && sync $(q "$out")"
measure "sort-u" reference "$slow_runs" "$clean_out" \
  "sort -u $(q "$list") -o $(q "$out") && sync $(q "$out")"

python3 - "$results" "$size" <<'EOF'
import json, sys, pathlib

results, size = pathlib.Path(sys.argv[1]), int(sys.argv[2])
rows = []
for line in (results / "order").read_text().split("\n"):
    if not line:
        continue
    name, kind, cache = line.split()
    data = json.loads((results / f"{name}-{cache}.json").read_text())["results"][0]
    peaks = [int(v) * 1024 for v in (results / f"{name}-{cache}.mem").read_text().split()]
    rows.append({"name": name, "kind": kind, "cache": cache, "mean": data["mean"],
                 "runs": len(data["times"]), "peak": max(peaks)})

caches = [c for c in ("warm", "cold") if any(r["cache"] == c for r in rows)]
floor, fastest = {}, {}
for c in caches:
    floor[c] = next(r for r in rows if r["kind"] == "floor" and r["cache"] == c)["mean"]
    fastest[c] = min((r for r in rows if r["kind"] == "peer" and r["cache"] == c),
                     key=lambda r: r["mean"])
print(f"List: {size} bytes ({size / 2**30:.2f} GiB); fastest order-keeping peer: "
      + ", ".join(f"{fastest[c]['name']} ({c})" for c in caches))
print("Each ratio is against the flushed copy and the fastest peer with the same cache.")
print()
print(f"| {'command':<30} | cache | runs | wall s (mean) | peak MiB | peak / size "
      f"| x flushed copy | x fastest peer |")
print(f"|{'-' * 32}|-------|-----:|--------------:|---------:|------------:"
      f"|---------------:|---------------:|")
for r in sorted(rows, key=lambda r: caches.index(r["cache"])):
    c = r["cache"]
    print(f"| {r['name']:<30} | {c:<5} | {r['runs']:>4} | {r['mean']:>13.2f} "
          f"| {r['peak'] / 2**20:>8.0f} | {r['peak'] / size:>11.2f} "
          f"| {r['mean'] / floor[c]:>14.2f} | {r['mean'] / fastest[c]['mean']:>14.3f} |")
print()
# The targets are checked on the warm figures; the cold ones stand beside them.
failed = False
for r in (r for r in rows if r["kind"] == "listenkamm" and r["cache"] == "warm"):
    speedup = fastest["warm"]["mean"] / r["mean"]
    checks = [
        (f"{speedup:.1f}x faster than {fastest['warm']['name']} (target >= 10)", speedup >= 10),
        (f"{r['mean'] / floor['warm']:.2f}x the flushed copy (target <= 3)",
         r["mean"] / floor["warm"] <= 3),
        (f"peak memory {r['peak'] / size:.2f}x the list (target <= 1.5)", r["peak"] / size <= 1.5),
    ]
    for text, ok in checks:
        failed |= not ok
        print(f"{'ok  ' if ok else 'MISS'} {r['name']}: {text}")
sys.exit(1 if failed else 0)
EOF
