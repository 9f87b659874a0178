#!/usr/bin/env bash
# check-includes.sh: checks that every engine folder includes only the
# folders before it in GV_FOLDERS (CMakeLists.txt), apart from the named
# exceptions below, and names the file and line of each include that points
# up; and that no engine source but persistence/Vector.h includes Boost's
# vector serializer. Run by ctest as tools.Includes.
#
#   bash tools/check-includes.sh [--list] [source-dir]
#
# --list prints, for each folder, the folders it may include (+ an
# exception, - a folder below it that it must not include). The source
# directory defaults to the tree that holds this script. Exit status 0 when
# every include points down or is an exception, 1 when one points up or
# includes Boost's vector serializer directly.
set -euo pipefail

list=0
if [[ ${1:-} == --list ]]; then
  list=1
  shift
fi
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}

# The folder order: the words of the set(GV_FOLDERS ...) command.
mapfile -t folders < <(sed -n '/^set(GV_FOLDERS/,/)/p' "$root/CMakeLists.txt" |
  sed -e 's/^set(GV_FOLDERS//' -e 's/).*//' | tr -s ' \t' '\n' | sed '/^$/d')
if ((${#folders[@]} == 0)); then
  echo "check-includes: no set(GV_FOLDERS ...) in $root/CMakeLists.txt" >&2
  exit 2
fi
declare -A rank
for i in "${!folders[@]}"; do
  rank[${folders[$i]}]=$i
done

# The places where the engine's design makes a folder use one above it:
# "from to scope  why", scope "all" (headers and sources) or "cpp" (sources
# only). Keep the list short: a new row needs the same kind of reason.
exceptions=(
  "render shader all    render outputs carry shader output parameters, batches make shaders"
  "render geometry cpp  batches draw the vertex and index buffers of geometry"
  "render image cpp     the renderer and samplers bind render targets and textures"
  "application render cpp  the window application steps the render-target manager"
  "image text cpp       the glyph texture takes its meta data from the glyph image it uploads"
)
# Folders that stand beside each other although one comes first: "from to
# why", the first never including the second.
apart=(
  "d3d9 d3d11  the two back ends share only what lies below both"
)
declare -A separate
for row in "${apart[@]}"; do
  read -r from to _ <<<"$row"
  separate[$from/$to]=1
done

declare -A allowed
for row in "${exceptions[@]}"; do
  read -r from to scope _ <<<"$row"
  allowed[$from/$to]=$scope
done

if ((list)); then
  for folder in "${folders[@]}"; do
    below=("${folders[@]:0:${rank[$folder]}}")
    line="$folder: ${below[*]:-(nothing)}"
    for row in "${exceptions[@]}"; do
      read -r from to scope _ <<<"$row"
      [[ $from == "$folder" ]] && line+=" +$to($scope)"
    done
    for row in "${apart[@]}"; do
      read -r from to _ <<<"$row"
      [[ $from == "$folder" ]] && line+=" -$to"
    done
    echo "$line"
  done
  exit 0
fi

status=0
for folder in "${folders[@]}"; do
  [[ -d $root/$folder ]] || continue
  while IFS=: read -r file line text; do
    target=${text#*\"}
    target=${target%%/*}
    [[ -n ${rank[$target]+set} ]] || continue
    if [[ -n ${separate[$folder/$target]:-} ]]; then
      echo "${file#"$root"/}:$line: $folder/ includes $target/, which" \
        "stands beside it: ${text#*#*include }"
      status=1
      continue
    fi
    ((rank[$target] > rank[$folder])) || continue
    scope=${allowed[$folder/$target]:-}
    [[ $scope == all ]] && continue
    [[ $scope == cpp && $file == *.cpp ]] && continue
    echo "${file#"$root"/}:$line: $folder/ includes $target/, a folder" \
      "above it: ${text#*#*include }"
    status=1
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z0-9_]+/' \
    --include='*.h' --include='*.cpp' --include='*.inc' "$root/$folder" || true)
done
if ((status)); then
  echo "check-includes: includes point up the folder order of GV_FOLDERS" \
    "in CMakeLists.txt (see tools/check-includes.sh --list)" >&2
fi

# Boost's own vector reader sizes the vector by the stored count before it
# reads an entry: engine sources read vectors through persistence/Vector.h,
# the one file that includes it.
vectors=0
for folder in "${folders[@]}"; do
  [[ -d $root/$folder ]] || continue
  while IFS=: read -r file line text; do
    [[ $file == "$root/persistence/Vector.h" ]] && continue
    echo "${file#"$root"/}:$line: includes Boost's vector serializer" \
      "directly: ${text#*#*include }"
    vectors=1
  done < <(grep -rnE \
    '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]boost/serialization/vector\.hpp[>"]' \
    --include='*.h' --include='*.cpp' --include='*.inc' "$root/$folder" || true)
done
if ((vectors)); then
  echo "check-includes: read vectors through persistence/Vector.h, which" \
    "bounds the stored count by the input" >&2
  status=1
fi
exit $status
