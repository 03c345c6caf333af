#!/bin/sh
# Builds every fuzz target (each fuzz/build*.sh) and runs each for a set time,
# several at once, with its seed corpus; then prints a line per target with
# its executions, coverage and whether it crashed. Crash inputs are kept in
# build/fuzz/crashes/TARGET/. Not a CI step.
#   fuzz/run_all.sh [SECONDS_PER_TARGET] [PARALLEL] [TARGET ...]
#   (default 60 s, nproc/2, every target; a TARGET is a name like fuzz_bmp)
set -e
cd "$(dirname "$0")/.."
ROOT=$(pwd)
OUT=$ROOT/build/fuzz
SECS=${1:-60}
PAR=${2:-$(( $(nproc 2>/dev/null || echo 2) / 2 ))}
[ "$PAR" -ge 1 ] || PAR=1
if [ $# -ge 2 ]; then shift 2; else shift $#; fi
ONLY="$*"

for b in fuzz/build*.sh; do
  echo "fuzz: $b" >&2
  "$b" >/dev/null
done

mkdir -p "$OUT/logs" "$OUT/crashes"
export OUT ROOT

# libFuzzer stops at the first slow input; slow inputs are kept apart
# (timeout-*) and the target goes on from its corpus until its time is up.
targets() {
  for t in $(ls "$OUT"/fuzz_* | grep -v '\.'); do
    if [ -z "$ONLY" ] || echo " $ONLY " | grep -q " $(basename "$t") "; then echo "$t"; fi
  done
}
targets | xargs -P "$PAR" -I{} sh -c '
  t={}; name=$(basename "$t"); short=${name#fuzz_}
  mkdir -p "$OUT/corpus_$short" "$OUT/crashes/$name"
  seeds=; [ -d "$ROOT/fuzz/corpus/$short" ] && seeds="$ROOT/fuzz/corpus/$short"
  log="$OUT/logs/$name.log"; : > "$log"
  end=$(( $(date +%s) + '"$SECS"' ))
  while [ "$(date +%s)" -lt "$end" ]; do
    left=$(( end - $(date +%s) ))
    ASAN_OPTIONS=detect_leaks=0 "$t" -max_total_time=$left -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$OUT/crashes/$name/" "$OUT/corpus_$short" $seeds >> "$log" 2>&1 || true
    ls "$OUT/crashes/$name" | grep -q "^crash-\|^leak-\|^oom-" && break
    tail -n 40 "$log" | grep -q "libFuzzer: timeout" || break
  done'

status=0
for t in $(targets); do
  name=$(basename "$t")
  log="$OUT/logs/$name.log"
  # Executions over every round: a round's final count, or its last
  # progress line when a slow input ended it.
  execs=$(awk '/INFO: Seed:/ { t += n; n = 0 }
               /^#[0-9]+/ { v = substr($1, 2) + 0; if (v > n) n = v }
               /stat::number_of_executed_units:/ { n = $2 + 0 }
               END { print t + n }' "$log")
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*')
  crashes=$(ls "$OUT/crashes/$name" | grep -c '^crash-\|^leak-\|^oom-' || true)
  slow=$(ls "$OUT/crashes/$name" | grep -c '^timeout-\|^slow-' || true)
  printf '%-16s %10s runs  cov %6s  crashes %s  timeouts %s\n' "$name" "${execs:-?}" "${cov:-?}" "$crashes" "$slow"
  [ "$crashes" = 0 ] || status=1
done
exit $status
