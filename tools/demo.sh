#!/usr/bin/env bash
# Sets up, builds and runs the demonstration.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"
if [[ -x build/release/demo/Gloamview ]]; then
  cd data
  exec ../build/release/demo/Gloamview
fi
echo "The demonstration is not part of the build yet; all targets of the release preset were built."
