# bench-ratios.awk: judges the ratios that the benchmark executables append
# to the file GV_BENCH_RATIOS names, one line per pair and process:
#   "<pair>\t<target>\t<ratio> <ratio> ..." (or "not run",
#   "not measured"), with a fourth field "spread" for a pair judged on its
#   spread: one whose ratios lie on both sides of its target is "too noisy
#   to judge", not met.
# Prints one line per pair: the median, min and max of every repetition's
# ratio in every process, against the target. Exits 1 when a pair misses
# its target or was not measured. Set `processes` (-v) for the printout.
!($1 in target) { order[++pairs] = $1; target[$1] = $2 }
$3 == "not run" { notRun[$1] = 1; next }
$3 == "not measured" { notMeasured[$1] = 1; next }
$4 == "spread" { spread[$1] = 1 }
{ n = split($3, r, " "); for (i = 1; i <= n; ++i) values[$1, ++count[$1]] = r[i] + 0 }
END {
  failed = 0
  for (k = 1; k <= pairs; ++k) {
    p = order[k]
    if (count[p] == 0) {
      if (notMeasured[p]) { print p ": not measured MISSED"; failed = 1 }
      else print p ": not run"
      continue
    }
    m = count[p]
    for (i = 1; i <= m; ++i) v[i] = values[p, i]
    for (i = 2; i <= m; ++i) {
      x = v[i]
      for (j = i - 1; j >= 1 && v[j] > x; --j) v[j + 1] = v[j]
      v[j + 1] = x
    }
    median = m % 2 ? v[(m + 1) / 2] : (v[m / 2] + v[m / 2 + 1]) / 2
    noisy = spread[p] && v[1] <= target[p] + 0 && v[m] > target[p] + 0
    hit = median <= target[p] + 0 && !notMeasured[p] && !noisy
    verdict = noisy ? "TOO NOISY TO JUDGE" : hit ? "ok" : "MISSED"
    printf "%s: median %.3f (min %.3f, max %.3f, n %d over %d processes) target <= %.3f %s\n",
      p, median, v[1], v[m], m, processes, target[p], verdict
    if (!hit) failed = 1
  }
  exit failed
}
