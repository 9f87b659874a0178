#!/usr/bin/env bash
# Rewrites the screenshot tests' references (tests/demo/references/) from
# the program of the test preset: runs the tests labelled "demo" twice with
# GV_UPDATE_REFERENCES=1, each into a folder of its own, and writes the
# images only when both runs gave identical bytes, so that every reference
# is reproducible. Review the changes (git diff) before committing them,
# for example after a Mesa or LLVM update. An optional argument, a ctest
# regular expression (for example 'Direct3D9|Scattering'), limits the runs
# to those cases and rewrites only the references they take.
set -euo pipefail
filter=(-L demo)
if [[ $# -gt 0 ]]; then
  filter+=(-R "$1")
fi
cd "$(dirname "$0")/.."
jobs="${GV_JOBS:-$(nproc)}"
build=build/test
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake --preset test >/dev/null
fi
cmake --build "$build" --target demo_screenshot_tests -j "$jobs"
runs="$(mktemp -d)"
trap 'rm -rf "$runs"' EXIT
for run in 1 2; do
  if ! env -u DISPLAY GV_UPDATE_REFERENCES=1 GV_DEMO_REFERENCES_OUT="$runs/$run" \
    ctest --test-dir "$build" "${filter[@]}" -j "$jobs" --output-on-failure; then
    echo "update-references: run $run failed; nothing written." >&2
    exit 1
  fi
done
if ! diff -r "$runs/1" "$runs/2" >/dev/null; then
  echo "update-references: the two runs differ; nothing written:" >&2
  diff -rq "$runs/1" "$runs/2" >&2 || true
  exit 1
fi
mkdir -p tests/demo/references
cp -r "$runs/1/." tests/demo/references/
echo "update-references: $(find "$runs/1" -name '*.png' | wc -l) references" \
  "written below tests/demo/references/."
