#!/usr/bin/env bash
# Where a build's time went, from the .ninja_log of its build folder:
# the seconds of every step summed per folder of the source tree (engine
# folders, tests/<folder>, bench, tools), the longest steps, and the sum of
# all. The sum is processor time only while the machine had a processor for
# every job; on a loaded machine each step's time grows with the load, so
# compare folders within one log, and take /usr/bin/time's user and system
# seconds for the whole build.
#
#   bash tools/build-times.sh [BUILD_DIR] [LONGEST]   (default build/test, 15)
#
# A log holds every build made in the folder since it was configured; the
# script reads the steps of the last build only (ninja starts each build's
# times again at 0) and the last entry of each output.
set -euo pipefail
dir="${1:-build/test}"
longest="${2:-15}"
log="$dir/.ninja_log"
[[ -f "$log" ]] || { echo "no $log" >&2; exit 1; }
awk -F '\t' -v longest="$longest" '
  NR == 1 { next }
  {
    # Steps are logged as they end: an end before the previous one begins
    # a new build.
    if (n && $2 + 0 < last + 0) { n = 0; delete seconds; delete order }
    last = $2
    if (!($4 in seconds)) order[++n] = $4
    seconds[$4] = ($2 - $1) / 1000
  }
  END {
    total = 0
    for (i = 1; i <= n; ++i) {
      out = order[i]; s = seconds[out]; total += s
      folder = out
      sub(/\/CMakeFiles\/.*/, "", folder)
      if (folder == out) folder = "(links and outputs of the top folder)"
      if (folder ~ /^tests\//) { split(folder, p, "/"); folder = p[1] "/" p[2] }
      else if (folder ~ /^tools\//) { split(folder, p, "/"); folder = p[1] "/" p[2] }
      perFolder[folder] += s; steps[folder]++
    }
    printf "%d steps, %.0f s summed\n", n, total
    cmd = "sort -k2 -rn"
    for (f in perFolder) printf "  %-44s %8.1f s %4d steps\n", f, perFolder[f], steps[f] | cmd
    close(cmd)
    printf "longest steps:\n"
    cmd = "sort -k1 -rn | head -" longest
    for (i = 1; i <= n; ++i) printf "  %8.1f s  %s\n", seconds[order[i]], order[i] | cmd
    close(cmd)
  }' "$log"
