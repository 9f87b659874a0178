#!/usr/bin/env bash
# fuzz.sh: runs the libFuzzer targets of the fuzz preset on their saved
# inputs and keeps every input that finds a fault.
#
#   bash tools/fuzz.sh [NAME...] [--seconds N] [--jobs J]
#
# Builds the fuzz preset (build/fuzz, in unity batches), then runs each named target (all of
# them by default, one after another, J at a time, default 1) for N seconds
# (default 600) with a per-input timeout of 10 s, a limit of 256 MB on any
# single allocation (the most an input may cost: a larger request is a
# finding, never a refusal the target catches) and of 2048 MB on the
# process. The target starts from its saved inputs in
# tests/<folder>/fuzz/<NAME>/; new coverage goes to build/fuzz/corpus/<NAME>/,
# not into the tree. An input that crashes, leaks, times out or runs out of
# memory is copied into tests/<folder>/fuzz/<NAME>/ as
# <crash|leak|timeout|oom|slow-unit>-<hash>, where the test preset's ctest
# <folder>.fuzz.<NAME> replays it from then on; a fault with no input (a
# leak LeakSanitizer finds at exit, after the last input) fails the run
# with the log's summary line and keeps nothing. The log of each run is in
# build/fuzz/logs/<NAME>.log; its last line gives executions and coverage.
# Exit status 1 when any run found a fault.
#
# The coverage libFuzzer counts is the engine's own: the libraries it calls
# (FreeImage and its decoders, glslang) are not instrumented. The saved
# inputs hold a sample of every image format and pixel type, so that each
# decoder is reached from the start; what the decoders themselves execute
# shows a replay of the working corpus in the release build (the replay
# driver; the sanitizers do not run under valgrind) under callgrind, e.g.
# the functions reached in each decoder library (image files are decoded in
# the image decoder process, gv_image_decoder, whose profile is the one
# with its process id):
#   valgrind --tool=callgrind --trace-children=yes \
#     --callgrind-out-file=cg.out.%p \
#     build/release/fuzz/fuzz_image_file build/fuzz/corpus/image_file
#   callgrind_annotate --threshold=100 cg.out.<decoder's id> |
#     grep -oE '\[[^]]*/lib[^]]*\]' | sort | uniq -c
# (compare with the saved inputs alone, tests/image/fuzz/image_file).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=600
jobs=1
names=()
while (($#)); do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    *) names+=("$1"); shift ;;
  esac
done

bash tools/install-deps.sh
# Sources compiled in batches, as tools/test.sh does (cmake/UnityBuild.cmake);
# GV_UNITY_BUILD=OFF compiles every source on its own.
cmake --preset fuzz -DGV_UNITY_BUILD="${GV_UNITY_BUILD:-ON}" >/dev/null
cmake --build --preset fuzz -j 3

declare -A folder executable
order=()
while read -r name dir exe; do
  folder[$name]=$dir
  executable[$name]=$exe
  order+=("$name")
done <build/fuzz/fuzz-targets.txt
if ((${#names[@]} == 0)); then
  names=("${order[@]}")
fi
for name in "${names[@]}"; do
  if [[ -z ${folder[$name]:-} ]]; then
    echo "fuzz.sh: no fuzz target $name (targets: ${order[*]})" >&2
    exit 2
  fi
done

mkdir -p build/fuzz/logs
unset DISPLAY
# libFuzzer links libstdc++ ahead of the shared sanitizer runtime, which
# is harmless here.
# No allocator_may_return_null: an allocation beyond the limits ends the run
# with the input kept, instead of a bad_alloc the target counts as a clean
# refusal.
export ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tools/lsan.supp

run() {
  local name=$1
  local saved=$root/tests/${folder[$name]}/fuzz/$name
  local corpus=$root/build/fuzz/corpus/$name
  local artifacts=$root/build/fuzz/artifacts/$name/
  local log=$root/build/fuzz/logs/$name.log
  mkdir -p "$saved" "$corpus" "$artifacts"
  # The saved inputs start the working corpus, which alone receives what
  # the run adds.
  cp -n "$saved"/* "$corpus"/ 2>/dev/null || true
  local status=0
  "${executable[$name]}" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -malloc_limit_mb=256 -print_final_stats=1 \
    -artifact_prefix="$artifacts" "$corpus" >"$log" 2>&1 ||
    status=$?
  local found=0
  for input in "$artifacts"*; do
    [[ -f $input ]] || continue
    # A fault found after the last input (LeakSanitizer's check at exit)
    # leaves an empty input behind, which would replay as nothing: the
    # log tells the fault, nothing is kept.
    if [[ ! -s $input ]]; then
      rm "$input"
      echo "$name: a fault without an input (e.g. a leak found at exit):" \
        "$(grep -m 1 '^SUMMARY' "$log" || echo "see $log")"
      found=1
      continue
    fi
    cp "$input" "$saved/$(basename "$input")"
    rm "$input"
    echo "$name: kept $(basename "$input") in tests/${folder[$name]}/fuzz/$name/"
    found=1
  done
  local stats
  stats=$(grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE)' "$log" | tail -1 || true)
  echo "$name: exit $status after ${seconds} s: ${stats:-no statistics}"
  ((status == 0 && found == 0))
}

failed=0
running=0
pids=()
for name in "${names[@]}"; do
  run "$name" &
  pids+=($!)
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while ((running > 0)); do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
