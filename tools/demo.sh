#!/usr/bin/env bash
# Sets up, builds and runs the demonstration.
set -euo pipefail
cd "$(dirname "$0")/.."
# GV_JOBS sets the number of parallel jobs (default: one per processor).
jobs="${GV_JOBS:-$(nproc)}"
bash tools/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$jobs"
bash tools/prepare-data.sh
if [[ -x build/release/demo/Gloamview ]]; then
  cd data
  exec ../build/release/demo/Gloamview
fi
echo "The demonstration is not part of the build yet; all targets of the release preset were built."
