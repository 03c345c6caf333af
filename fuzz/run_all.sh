#!/bin/sh
# Builds every fuzz target (each fuzz/build*.sh) and runs each for a set time,
# several at once, with its seed corpus; then prints a line per target with
# its executions, coverage and whether it crashed. Crash inputs are kept in
# build/fuzz/crashes/TARGET/. Not a CI step.
#   fuzz/run_all.sh [SECONDS_PER_TARGET] [PARALLEL]     (default 60 s, nproc/2)
set -e
cd "$(dirname "$0")/.."
ROOT=$(pwd)
OUT=$ROOT/build/fuzz
SECS=${1:-60}
PAR=${2:-$(( $(nproc 2>/dev/null || echo 2) / 2 ))}
[ "$PAR" -ge 1 ] || PAR=1

for b in fuzz/build*.sh; do
  echo "fuzz: $b" >&2
  "$b" >/dev/null
done

mkdir -p "$OUT/logs" "$OUT/crashes"
export OUT ROOT

ls "$OUT"/fuzz_* | grep -v '\.' | xargs -P "$PAR" -I{} sh -c '
  t={}; name=$(basename "$t"); short=${name#fuzz_}
  mkdir -p "$OUT/corpus_$short" "$OUT/crashes/$name"
  seeds=; [ -d "$ROOT/fuzz/corpus/$short" ] && seeds="$ROOT/fuzz/corpus/$short"
  ASAN_OPTIONS=detect_leaks=0 "$t" -max_total_time='"$SECS"' -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$OUT/crashes/$name/" "$OUT/corpus_$short" $seeds > "$OUT/logs/$name.log" 2>&1 || true'

status=0
for t in $(ls "$OUT"/fuzz_* | grep -v '\.'); do
  name=$(basename "$t")
  log="$OUT/logs/$name.log"
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  [ -n "$execs" ] || execs=$(grep -o '#[0-9]*' "$log" | tail -1 | tr -d '#')
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*')
  crashes=$(ls "$OUT/crashes/$name" | grep -c '^crash-\|^leak-\|^oom-' || true)
  slow=$(ls "$OUT/crashes/$name" | grep -c '^timeout-\|^slow-' || true)
  printf '%-16s %10s runs  cov %6s  crashes %s  timeouts %s\n' "$name" "${execs:-?}" "${cov:-?}" "$crashes" "$slow"
  [ "$crashes" = 0 ] || status=1
done
exit $status
