#!/usr/bin/env bash
# Sets up, builds and runs every test under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset test
cmake --build --preset test -j "$(nproc)"
unset DISPLAY
exec ctest --preset test -j "$(nproc)" --output-on-failure
