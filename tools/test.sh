#!/usr/bin/env bash
# Sets up, builds and runs every test under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
# GV_JOBS sets the number of parallel jobs (default: one per processor).
jobs="${GV_JOBS:-$(nproc)}"
bash tools/install-deps.sh
cmake --preset test
cmake --build --preset test -j "$jobs"
unset DISPLAY
exec ctest --preset test -j "$jobs" --output-on-failure
