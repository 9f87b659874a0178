#!/usr/bin/env bash
# Builds the release preset and runs every benchmark executable.
#
# Each executable runs in GV_BENCH_PROCESSES processes (default 3) one after
# the other, GV_BENCH_REPETITIONS repetitions each (default 3), and each
# ratio is judged on the median of its repetitions in all of them: a ratio moves more between processes (memory placement,
# frequency) than between the repetitions of one, so one process alone
# judges a single draw of that. Arguments are passed to every executable
# (e.g. --benchmark_filter=BM_Name).
set -euo pipefail
cd "$(dirname "$0")/.."
# GV_JOBS sets the number of parallel jobs (default: one per processor).
jobs="${GV_JOBS:-$(nproc)}"
processes="${GV_BENCH_PROCESSES:-3}"
# Three repetitions in each of three processes: nine ratios per pair, in
# about the time five repetitions in one process took twice.
repetitions="${GV_BENCH_REPETITIONS:-3}"
bash tools/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$jobs"
ratios="$(mktemp)"
trap 'rm -f "$ratios"' EXIT
status=0
for exe in build/release/bench/bench_*; do
  [[ -x "$exe" ]] || continue
  : >"$ratios"
  started=$SECONDS
  for ((p = 1; p <= processes; ++p)); do
    echo "== $exe (process $p of $processes)"
    GV_BENCH_RATIOS="$ratios" "$exe" --benchmark_repetitions="$repetitions" "$@" ||
      status=1
  done
  echo "== $exe: ratios over $processes processes ($((SECONDS - started)) s)"
  awk -F '\t' -v processes="$processes" -f tools/bench-ratios.awk "$ratios" || status=1
done
exit $status
