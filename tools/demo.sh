#!/usr/bin/env bash
# Sets up, builds and runs the demonstration: installs the dependencies,
# builds the program and the content generator of the release preset (not
# the tests and benchmarks), prepares data/ and starts the program with
# data/ as its working directory.
#
# With a reachable X display the window opens there. Without one the
# script starts Xvfb (1280 x 1024 x 24) on a free display, runs the program
# there, presses F5 once the program is up and prints the screenshot's
# path; Ctrl+C then sends Escape, waits for the program to exit and stops
# Xvfb. The exit status is the program's.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
# GV_JOBS sets the number of parallel jobs (default: one per processor).
jobs="${GV_JOBS:-$(nproc)}"
bash tools/install-deps.sh
# Unity batches (cmake/UnityBuild.cmake): the program and the generator
# take 74 build steps instead of 472, each header read once per batch;
# GV_UNITY_BUILD=OFF compiles every source on its own.
cmake --preset release -DGV_UNITY_BUILD="${GV_UNITY_BUILD:-ON}"
cmake --build --preset release -j "$jobs" --target Gloamview contentgenerator
bash tools/prepare-data.sh
# The program creates its capture folders below data/ when it starts.
program="$root/build/release/demo/Gloamview"
cd data

if [[ -n "${DISPLAY:-}" ]] && xdotool getdisplaygeometry >/dev/null 2>&1; then
  exec "$program"
fi

# No display: a virtual one of our own.
state="$(mktemp -d)/xvfb.state"
# Its own session keeps the server out of the terminal's Ctrl+C, which
# would end it under the running program.
setsid sh "$root/tests/platform/xvfb.sh" start "$state" >/dev/null
read -r number xvfb <"$state"
export DISPLAY=":$number"
stop_xvfb() {
  sh "$root/tests/platform/xvfb.sh" stop "$state" >/dev/null || true
  rm -rf "$(dirname "$state")"
}
echo "No X display reachable: running on Xvfb $DISPLAY (pid $xvfb)."

# Without job control a background command ignores Ctrl+C; its own session
# keeps it out of the terminal's signals altogether, so only Escape ends it.
setsid "$program" &
pid=$!
interrupted=0
trap 'interrupted=1' INT TERM

# Holds a key down across several frames: the program polls the keyboard
# once per frame, and a start-up frame can take seconds.
press() {
  xdotool keydown --window "$window" "$1" 2>/dev/null || true
  sleep "$2" || true
  xdotool keyup --window "$window" "$1" 2>/dev/null || true
}
alive() { kill -0 "$pid" 2>/dev/null; }
# The finished screenshots, newest first: the program writes each beside
# its place as "<name>.<pid>.<n>.tmp" and renames it once complete.
finished_shots() { ls -t "$1" | grep -v '\.tmp$' || true; }

window=""
for _ in $(seq 1 120); do
  window="$(xdotool search --name '^Window$' 2>/dev/null | head -n 1 || true)"
  [[ -n "$window" || "$interrupted" == 1 ]] && break
  alive || break
  sleep 0.5 || true
done

if [[ -n "$window" ]]; then
  # The program reads the keyboard only while its window has the focus.
  xdotool windowfocus "$window" 2>/dev/null || true
  shots=ShadowScreenshots
  before="$(finished_shots "$shots" | wc -l)"
  # Start-up compiles every shader: press F5 until a screenshot appears,
  # for at most ten minutes.
  deadline=$((SECONDS + 600))
  shot=""
  while [[ -z "$shot" && "$interrupted" == 0 && $SECONDS -lt $deadline ]] &&
    alive; do
    xdotool windowfocus "$window" 2>/dev/null || true
    press F5 3
    for _ in $(seq 1 20); do
      if (($(finished_shots "$shots" | wc -l) > before)); then
        shot="$(finished_shots "$shots" | head -n 1)"
        break
      fi
      sleep 0.5 || true
    done
  done
  if [[ -n "$shot" ]]; then
    echo "Screenshot: $root/data/$shots/$shot"
    echo "Press Ctrl+C to end the demonstration."
  fi
fi

# Runs until the program ends or Ctrl+C.
status=0
while alive && [[ "$interrupted" == 0 ]]; do
  sleep 0.5 || true
done
if alive; then
  # Ctrl+C: Escape ends the program as a user would; bounded waits.
  for _ in 1 2 3; do
    [[ -n "$window" ]] && press Escape 3
    alive || break
  done
  for _ in $(seq 1 120); do
    alive || break
    sleep 0.5 || true
  done
  if alive; then
    echo "The program did not end after Escape; killing it." >&2
    kill "$pid" 2>/dev/null || true
  fi
fi
wait "$pid" || status=$?
stop_xvfb
exit "$status"
