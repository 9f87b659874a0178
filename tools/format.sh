#!/usr/bin/env bash
# Formats the tracked C++ sources with clang-format and the tree's
# .clang-format. "--check" changes nothing: it lists the files that would
# change and fails when there are any. Further arguments limit the run to
# those files or folders. GV_JOBS sets the number of parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${GV_JOBS:-$(nproc)}"
check=0
if [[ "${1:-}" == "--check" ]]; then
  check=1
  shift
fi
if ! command -v clang-format >/dev/null; then
  echo "clang-format is not installed (Debian package clang-format)." >&2
  exit 2
fi
files=$(git ls-files -- "${@:-.}" | grep -E '\.(h|cpp|c)$' || true)
[[ -n "$files" ]] || exit 0
if ((check)); then
  changed=$(printf '%s\n' $files | xargs -P "$jobs" -n 20 sh -c \
    'for f; do clang-format "$f" | cmp -s - "$f" || echo "$f"; done' _)
  if [[ -n "$changed" ]]; then
    printf '%s\n' "$changed" | sort
    echo "$(printf '%s\n' "$changed" | wc -l) file(s) differ from .clang-format." >&2
    exit 1
  fi
else
  printf '%s\n' $files | xargs -P "$jobs" -n 20 clang-format -i
fi
