#!/usr/bin/env bash
# check-includes-scratch.sh: runs tools/check-includes.sh on a scratch copy of
# the engine folders with includes added: upward ones and Boost's vector
# serializer must be named with file and line, downward ones and named
# exceptions must pass.
#
#   bash tests/tools/check-includes-scratch.sh <source-dir>
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cp "$source_dir/CMakeLists.txt" "$scratch/"
folders=$(sed -n '/^set(GV_FOLDERS/,/)/p' "$source_dir/CMakeLists.txt" |
  sed -e 's/^set(GV_FOLDERS//' -e 's/).*//')
for folder in $folders; do
  [[ -d $source_dir/$folder ]] && cp -r "$source_dir/$folder" "$scratch/"
done
mkdir -p "$scratch/foundation" "$scratch/framework" "$scratch/render" \
  "$scratch/d3d9"

# Added files: path, then its lines.
write() {
  local path=$1
  shift
  printf '%s\n' "$@" >"$scratch/$path"
}
# Up from the ground floor: named.
write foundation/ScratchUp.h '// ScratchUp.h' '' '#include "texel/ChannelConversion.h"'
# A sources-only exception used in a header: named.
write render/ScratchImage.h '// ScratchImage.h' '#include "image/RenderTarget.h"'
# The same exception in a source file, and an include pointing down: passed.
write render/ScratchImage.cpp '// ScratchImage.cpp' '#include "image/RenderTarget.h"'
write framework/ScratchDown.cpp '// ScratchDown.cpp' '#include "foundation/Logger.h"'
# Down, but between the back ends that stand beside each other: named.
write d3d9/ScratchBeside.cpp '// ScratchBeside.cpp' '#include "d3d11/ComputeTaskContextDataD3D11.h"'
# Boost's vector serializer, which sizes before it reads: named.
write framework/ScratchVector.cpp '// ScratchVector.cpp' '' '' '#include <boost/serialization/vector.hpp>'

status=0
output=$(bash "$source_dir/tools/check-includes.sh" "$scratch" 2>/dev/null) ||
  status=$?
echo "$output"
expected=(
  "foundation/ScratchUp.h:3: foundation/ includes texel/"
  "render/ScratchImage.h:2: render/ includes image/"
  "d3d9/ScratchBeside.cpp:2: d3d9/ includes d3d11/"
  "framework/ScratchVector.cpp:4: includes Boost's vector serializer"
)
fail=0
if ((status != 1)); then
  echo "FAIL: exit status $status, expected 1"
  fail=1
fi
for line in "${expected[@]}"; do
  if ! grep -qF "$line" <<<"$output"; then
    echo "FAIL: no line starting \"$line\""
    fail=1
  fi
done
count=$(grep -c . <<<"$output" || true)
if ((count != ${#expected[@]})); then
  echo "FAIL: $count lines named, expected ${#expected[@]}"
  fail=1
fi
exit $fail
