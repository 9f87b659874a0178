#!/usr/bin/env bash
# Sets up, builds and runs every test under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
# GV_JOBS sets the number of parallel jobs (default: one per processor).
# The tests compile in unity batches (cmake/UnityBuild.cmake);
# GV_UNITY_BUILD=OFF compiles every source on its own.
jobs="${GV_JOBS:-$(nproc)}"
bash tools/install-deps.sh
cmake --preset test -DGV_UNITY_BUILD="${GV_UNITY_BUILD:-ON}"
cmake --build --preset test -j "$jobs"
unset DISPLAY
# The demonstration's screenshot tests (label "demo") drive the program on
# Xvfb servers of their own and run with the rest, as CI runs them;
# GV_DEMO_TESTS=0 leaves them out (`ctest --preset test -L demo` alone).
if [[ "${GV_DEMO_TESTS:-1}" == 0 ]]; then
  exec ctest --preset test -j "$jobs" --output-on-failure -LE '^demo$'
fi
exec ctest --preset test -j "$jobs" --output-on-failure
