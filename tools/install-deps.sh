#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Does nothing,
# and needs no network, when all of them are installed already.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config ccache lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost-regex-dev libboost-serialization-dev libboost-filesystem-dev
  libboost-container-dev libboost-system-dev
  libfreeimage-dev libfreetype-dev libimath-dev
  glslang-dev glslang-tools spirv-cross libspirv-cross-c-shared-dev
  libx11-dev libxext-dev libxtst-dev xvfb xdotool
  libegl-dev libopengl-dev libegl-mesa0 libgl1-mesa-dri
  fonts-dejavu-core fonts-symbola
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  if [[ "$status" != "install ok installed" ]]; then
    missing+=("$p")
  fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  as_root=(sudo)
fi

echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y --no-install-recommends "${missing[@]}"
