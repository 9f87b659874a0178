#!/usr/bin/env bash
# Measures the demonstration's start-up: the seconds from starting the
# release program to its first presented frame, headless, in a fresh
# working folder (prepared by tools/prepare-data.sh, with the HLSL
# libraries of data/), RUNS times (default 3), with the peak memory of each
# run and the processor time spent until the first frame (the program's,
# and its compile servers').
#
#   bash tools/startup-time.sh [RUNS] [first|second]
#
# first (the default): every run is a first start, with an empty shader
# cache folder of its own: every shader is compiled. second: one start,
# not measured, fills a shader cache folder, then every run is a second
# start with it (the program's shaders kept between runs, as in the user's
# "~/.cache/gloamview"). GV_STARTUP_PROGRAM names another program to
# measure (e.g. the release build of another work tree).
#
# The first frame is the first read of the 1024 x 768 back buffer into
# main memory, which is how the GL executor presents: a small library
# preloaded into the program wraps glGetTextureSubImage and writes the
# time of that call, and the processor time so far, to standard error.
# Build the release program first (bash tools/demo.sh, or cmake --build
# --preset release --target Gloamview gv_hlsl_server contentgenerator).
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-3}"
mode="${2:-first}"
[[ "$mode" == first || "$mode" == second ]] ||
  { echo "usage: $0 [RUNS] [first|second]" >&2; exit 2; }
program="${GV_STARTUP_PROGRAM:-build/release/demo/Gloamview}"
program="$(cd "$(dirname "$program")" && pwd)/$(basename "$program")"
[[ -x "$program" ]] || { echo "no $program: build the release preset" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat >"$work/first-present.c" <<'EOF'
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
typedef void (*Read)(unsigned, int, int, int, int, int, int, int, unsigned,
                     unsigned, int, void *);
/* The processor seconds of this process's children (the compile servers)
   so far, from /proc: they still run, so no rusage has them. */
static double ChildrenSeconds(void) {
  double ticks = 0.0;
  DIR *proc = opendir("/proc");
  if (!proc)
    return 0.0;
  struct dirent *entry;
  while ((entry = readdir(proc))) {
    char path[288], text[1024];
    snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
    FILE *file = fopen(path, "r");
    if (!file)
      continue;
    size_t n = fread(text, 1, sizeof text - 1, file);
    fclose(file);
    text[n] = 0;
    char *rest = strrchr(text, ')');
    int parent = 0;
    unsigned long user = 0, system = 0;
    if (rest && sscanf(rest + 2, "%*c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u "
                                 "%lu %lu", &parent, &user, &system) == 3 &&
        parent == getpid())
      ticks += (double)(user + system);
  }
  closedir(proc);
  return ticks / (double)sysconf(_SC_CLK_TCK);
}
void glGetTextureSubImage(unsigned texture, int level, int x, int y, int z,
                          int w, int h, int d, unsigned format, unsigned type,
                          int size, void *pixels) {
  static Read real;
  static int done;
  if (!real)
    real = (Read)dlsym(RTLD_NEXT, "glGetTextureSubImage");
  real(texture, level, x, y, z, w, h, d, format, type, size, pixels);
  if (!done && w == 1024 && h == 768) {
    struct timespec now, cpu;
    done = 1;
    clock_gettime(CLOCK_REALTIME, &now);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    fprintf(stderr, "first-present %ld.%09ld cpu %.2f servers %.2f\n",
            (long)now.tv_sec, now.tv_nsec,
            (double)cpu.tv_sec + (double)cpu.tv_nsec * 1e-9, ChildrenSeconds());
    /* A measured run ends here: what comes after the first frame is not
       measured, and a later frame may take minutes. */
    if (getenv("GV_STARTUP_END_AT_FIRST_FRAME")) {
      fflush(stderr);
      _exit(0);
    }
  }
}
EOF
cc -shared -fPIC -O2 -o "$work/first-present.so" "$work/first-present.c" -ldl

# Starts the program in a fresh working folder with the shader cache folder
# $2 and waits for its first frame; sets `line` to what the run measured.
start() {
  local run="$1" cache="$2" folder="$work/data$1" err="$work/err$1"
  # The start that fills the cache (run 0) ends as a user's would, so that
  # Mesa writes its own shader cache too.
  local end=1
  [[ "$run" != 0 ]] || end=
  bash tools/prepare-data.sh "$folder" >/dev/null
  cp -r data/Shaders data/ShaderIncludes "$folder/"
  local load started pid first="" record
  load="$(cut -d ' ' -f 1 /proc/loadavg)"
  started="$(date +%s.%N)"
  (cd "$folder" && exec env -u GV_HLSL_COMPILE_CACHE -u GV_HLSL_COMPILE_CACHE_DIR \
    XDG_CACHE_HOME="$cache" GV_WINDOW_SYSTEM=headless \
    ${end:+GV_STARTUP_END_AT_FIRST_FRAME=1} \
    LD_PRELOAD="$work/first-present.so" \
    /usr/bin/time -f 'peak %M KiB' "$program" 2>"$err") &
  pid=$!
  for ((i = 0; i < 1200; ++i)); do
    sleep 0.05
    record="$(sed -n 's/^first-present //p' "$err")"
    [[ -z "$record" ]] || break
    kill -0 "$pid" 2>/dev/null || break
  done
  # The program ends on a signal only (a measured run ends itself after its
  # first frame); one that has not ended 10 s later is killed.
  pkill -INT -P "$pid" 2>/dev/null || true
  for ((i = 0; i < 100; ++i)); do
    pgrep -P "$pid" >/dev/null || break
    sleep 0.1
  done
  pkill -KILL -P "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [[ -z "$record" ]]; then
    echo "run $run: no frame presented within 60 s" >&2
    cat "$err" >&2
    exit 1
  fi
  local peak cpu servers
  first="${record%% *}"
  cpu="$(echo "$record" | sed -n 's/.* cpu \([0-9.]*\).*/\1/p')"
  servers="$(echo "$record" | sed -n 's/.* servers \([0-9.]*\).*/\1/p')"
  peak="$(sed -n 's/^peak //p' "$err")"
  line="$(printf "first frame after %.2f s, processor %.2f s (program %.2f, compile servers %.2f), peak %s, load average %s before" \
    "$(echo "$first - $started" | bc)" "$(echo "$cpu + $servers" | bc)" \
    "$cpu" "$servers" "${peak:-?}" "$load")"
}

if [[ "$mode" == second ]]; then
  start 0 "$work/cache"
  echo "filling start: $line"
fi
for ((run = 1; run <= runs; ++run)); do
  cache="$work/cache"
  [[ "$mode" == second ]] || cache="$work/cache$run"
  start "$run" "$cache"
  echo "run $run ($mode start): $line"
done
