#!/usr/bin/env bash
# Builds the release preset and runs every benchmark executable.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"
status=0
for exe in build/release/bench/bench_*; do
  [[ -x "$exe" ]] || continue
  echo "== $exe"
  "$exe" "$@" || status=1
done
exit $status
