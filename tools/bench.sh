#!/usr/bin/env bash
# Builds the release preset, runs its tests once and every benchmark executable.
#
# Each executable runs in GV_BENCH_PROCESSES processes (default 3) one after
# the other, GV_BENCH_REPETITIONS repetitions each (default 2), and each
# ratio is judged on the median of its repetitions in all of them: a ratio
# moves more between processes (memory placement, frequency) than between
# the repetitions of one, so one process alone judges a single draw of that.
# bench_demo and bench_gl_limit run in one process: they alternate their
# option sets round by round themselves (bench_demo nine rounds, each set's
# frames beside their replayed limit), and their start-up compiles every
# shader.
# bench_hlsl_compile runs in three times as many processes: its pair of
# the compile server against the front end in this process falls in one
# of two bands per process, by where the system puts the server beside
# the benchmark, so only the median over many processes judges the server.
# An executable that misses a target runs again in as many processes, and
# the script fails only when the median of all of them misses it too: one
# process on a slow core or beside a burst of other work is not a miss.
# Arguments are passed to every executable (e.g. --benchmark_filter=BM_Name).
set -euo pipefail
cd "$(dirname "$0")/.."
# GV_JOBS sets the number of parallel jobs (default: one per processor).
jobs="${GV_JOBS:-$(nproc)}"
processes="${GV_BENCH_PROCESSES:-3}"
# Two repetitions in each of three processes: six ratios per pair, and the
# whole script within ten minutes on 8 cores.
repetitions="${GV_BENCH_REPETITIONS:-2}"
bash tools/install-deps.sh
cmake --preset release -DGV_UNITY_BUILD=ON
cmake --build --preset release -j "$jobs"
# The tests once more in the optimised build: what passes only under the
# sanitizers (an address reused, an uninitialised value) shows here.
(unset DISPLAY && ctest --preset release -j "$jobs" --output-on-failure)
ratios="$(mktemp)"
trap 'rm -f "$ratios"' EXIT
status=0
# Runs the executable $1 in $2 processes, appending their ratios.
run() {
  for ((p = 1; p <= $2; ++p)); do
    echo "== $1 (process $p of $2)"
    GV_BENCH_RATIOS="$ratios" "$1" --benchmark_repetitions="$repetitions" \
      "${arguments[@]}" || failed=1
  done
}
arguments=("$@")
for exe in build/release/bench/bench_*; do
  [[ -x "$exe" ]] || continue
  : >"$ratios"
  started=$SECONDS
  runs=$processes
  case "$(basename "$exe")" in
  bench_demo | bench_gl_limit) runs=1 ;;
  bench_hlsl_compile) runs=$((3 * processes)) ;;
  esac
  failed=0
  run "$exe" "$runs"
  echo "== $exe: ratios over $runs processes ($((SECONDS - started)) s)"
  missed=0
  awk -F '\t' -v processes="$runs" -f tools/bench-ratios.awk "$ratios" ||
    missed=1
  if ((missed && !failed && runs > 1)); then
    echo "== $exe: a target missed; $runs processes more to confirm it"
    run "$exe" "$runs"
    echo "== $exe: ratios over $((2 * runs)) processes ($((SECONDS - started)) s)"
    missed=0
    awk -F '\t' -v processes="$((2 * runs))" -f tools/bench-ratios.awk \
      "$ratios" || missed=1
  fi
  ((!failed && !missed)) || status=1
done
exit $status
