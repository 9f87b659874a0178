#!/usr/bin/env bash
# Measures the demonstration's start-up: the seconds from starting the
# release program to its first presented frame, headless, in a fresh
# working folder (prepared by tools/prepare-data.sh, with the HLSL
# libraries of data/), RUNS times (default 3), and the peak memory of each
# run. Nothing is cached between runs: the program compiles every shader
# at start.
#
#   bash tools/startup-time.sh [RUNS]
#
# The first frame is the first read of the 1024 x 768 back buffer into
# main memory, which is how the GL executor presents: a small library
# preloaded into the program wraps glGetTextureSubImage and writes the
# time of that call to standard error. Build the release program first
# (bash tools/demo.sh, or cmake --build --preset release --target
# Gloamview contentgenerator).
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-3}"
program=build/release/demo/Gloamview
[[ -x "$program" ]] || { echo "no $program: build the release preset" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat >"$work/first-present.c" <<'EOF'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <time.h>
typedef void (*Read)(unsigned, int, int, int, int, int, int, int, unsigned,
                     unsigned, int, void *);
void glGetTextureSubImage(unsigned texture, int level, int x, int y, int z,
                          int w, int h, int d, unsigned format, unsigned type,
                          int size, void *pixels) {
  static Read real;
  static int done;
  if (!real)
    real = (Read)dlsym(RTLD_NEXT, "glGetTextureSubImage");
  real(texture, level, x, y, z, w, h, d, format, type, size, pixels);
  if (!done && w == 1024 && h == 768) {
    struct timespec now;
    done = 1;
    clock_gettime(CLOCK_REALTIME, &now);
    fprintf(stderr, "first-present %ld.%09ld\n", (long)now.tv_sec, now.tv_nsec);
  }
}
EOF
cc -shared -fPIC -O2 -o "$work/first-present.so" "$work/first-present.c" -ldl
for ((run = 1; run <= runs; ++run)); do
  folder="$work/data$run"
  bash tools/prepare-data.sh "$folder" >/dev/null
  cp -r data/Shaders data/ShaderIncludes "$folder/"
  load="$(cut -d ' ' -f 1 /proc/loadavg)"
  started="$(date +%s.%N)"
  (cd "$folder" && GV_WINDOW_SYSTEM=headless LD_PRELOAD="$work/first-present.so" \
    exec /usr/bin/time -f 'peak %M KiB' "$OLDPWD/$program" 2>"$work/err$run") &
  pid=$!
  first=""
  for ((i = 0; i < 1200; ++i)); do
    sleep 0.05
    first="$(sed -n 's/^first-present //p' "$work/err$run")"
    [[ -z "$first" ]] || break
    kill -0 "$pid" 2>/dev/null || break
  done
  # The program ends on a signal only: the first frame is what is measured.
  pkill -INT -P "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  peak="$(sed -n 's/^peak //p' "$work/err$run")"
  if [[ -z "$first" ]]; then
    echo "run $run: no frame presented within 60 s" >&2
    cat "$work/err$run" >&2
    exit 1
  fi
  printf "run %d: first frame after %.2f s, peak %s, load average %s before\n" \
    "$run" "$(echo "$first - $started" | bc)" "${peak:-?}" "$load"
done
