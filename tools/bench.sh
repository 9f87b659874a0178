#!/usr/bin/env bash
# Builds the release preset and runs every benchmark executable.
set -euo pipefail
cd "$(dirname "$0")/.."
# GV_JOBS sets the number of parallel jobs (default: one per processor).
jobs="${GV_JOBS:-$(nproc)}"
bash tools/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$jobs"
status=0
for exe in build/release/bench/bench_*; do
  [[ -x "$exe" ]] || continue
  echo "== $exe"
  "$exe" "$@" || status=1
done
exit $status
