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
for exe in build/release/bench/bench_*; do
  [[ -x "$exe" ]] || continue
  : >"$ratios"
  started=$SECONDS
  runs=$processes
  case "$(basename "$exe")" in
  bench_demo | bench_gl_limit) runs=1 ;;
  esac
  for ((p = 1; p <= runs; ++p)); do
    echo "== $exe (process $p of $runs)"
    GV_BENCH_RATIOS="$ratios" "$exe" --benchmark_repetitions="$repetitions" "$@" ||
      status=1
  done
  echo "== $exe: ratios over $runs processes ($((SECONDS - started)) s)"
  awk -F '\t' -v processes="$runs" -f tools/bench-ratios.awk "$ratios" || status=1
done
exit $status
