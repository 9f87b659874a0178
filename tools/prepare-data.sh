#!/usr/bin/env bash
# Prepares the demonstration's data in DIR (default data/): builds and runs
# the content generator (models, textures, probe table), copies the two
# fonts from their Debian packages and, for another folder than data/, the
# configuration file. Does nothing when every output is newer than the
# generator and this script. Needs no network once tools/install-deps.sh
# has installed the packages.
#
# GV_CONTENT_GENERATOR names a generator that is already built (the tests
# use their own build's); otherwise the generator is built in the preset
# GV_CONTENT_PRESET (default release).
#
# GV_CONTENT_CACHE names a folder that this script prepares once, under a
# lock, and copies into DIR: the test processes that each prepare a folder
# of their own share one run of the generator (the tests' environment sets
# it to a folder of the build).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
script="$root/tools/prepare-data.sh"
dir="${1:-$root/data}"
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"

generator="${GV_CONTENT_GENERATOR:-}"
if [[ -z "$generator" ]]; then
  preset="${GV_CONTENT_PRESET:-release}"
  jobs="${GV_JOBS:-$(nproc)}"
  if [[ ! -f "$root/build/$preset/CMakeCache.txt" ]]; then
    (cd "$root" && cmake --preset "$preset" >/dev/null)
  fi
  cmake --build "$root/build/$preset" --target contentgenerator -j "$jobs" \
    >/dev/null
  generator="$root/build/$preset/tools/content/contentgenerator"
fi
if [[ ! -x "$generator" ]]; then
  echo "prepare-data: no content generator at $generator" >&2
  exit 1
fi

models=(Harbour Stairs Foliage Columns Pipes Figure Walker Planes
  AnimatedModel)
outputs=("$dir/models/Probes.txt" "$dir/Fonts/DejaVuSans.ttf"
  "$dir/Fonts/Symbola.ttf")
for model in "${models[@]}"; do
  outputs+=("$dir/models/$model.orv" "$dir/Textures/$model")
done
# Every scene's sky, a model without textures.
for model in "${models[@]:0:8}"; do
  outputs+=("$dir/models/${model}Sky.orv")
done
if [[ "$dir" != "$root/data" ]]; then
  outputs+=("$dir/ShadowSettings.cfg")
fi

current=1
for output in "${outputs[@]}"; do
  if [[ ! -e "$output" || ! "$output" -nt "$generator" ||
    ! "$output" -nt "$script" ]]; then
    current=0
    break
  fi
done
if [[ "$current" == 1 ]]; then
  exit 0
fi

cache="${GV_CONTENT_CACHE:-}"
if [[ -n "$cache" ]]; then
  mkdir -p "$cache"
  cache="$(cd "$cache" && pwd)"
fi
if [[ -n "$cache" && "$cache" != "$dir" ]]; then
  (
    flock 9
    GV_CONTENT_CACHE= GV_CONTENT_GENERATOR="$generator" bash "$script" "$cache"
  ) 9>"$cache.lock"
  # The copies keep the times of the cache's files, newer than the
  # generator and this script, so the folder counts as current.
  cp -a "$cache/models" "$cache/Textures" "$cache/Fonts" "$dir/"
else
  # A font file of an installed package, by its file name.
  package_font() {
    local package="$1" name="$2" file
    file="$(dpkg -L "$package" 2>/dev/null | grep "/$name\$" | head -n 1 || true)"
    if [[ -z "$file" || ! -f "$file" ]]; then
      echo "prepare-data: $name of the package $package is missing" \
        "(bash tools/install-deps.sh installs it)" >&2
      exit 1
    fi
    echo "$file"
  }
  dejavu="$(package_font fonts-dejavu-core DejaVuSans.ttf)"
  symbola="$(package_font fonts-symbola Symbola_hint.ttf)"

  "$generator" "$dir"
  # Directories keep the time of their newest entry's creation only: mark
  # the texture folders as written now.
  for model in "${models[@]}"; do
    touch "$dir/Textures/$model"
  done
  mkdir -p "$dir/Fonts"
  cp "$dejavu" "$dir/Fonts/DejaVuSans.ttf"
  cp "$symbola" "$dir/Fonts/Symbola.ttf"
fi
if [[ "$dir" != "$root/data" ]]; then
  cp "$root/data/ShadowSettings.cfg" "$dir/ShadowSettings.cfg"
fi
