#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and the demo need,
# but only those that are missing, so a prepared machine pays nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libboost-program-options-dev libfmt-dev nlohmann-json3-dev libudev-dev libsystemd-dev
  libgtest-dev libgmock-dev
  umockdev libumockdev-dev
  clang libclang-rt-14-dev clang-format
  librsvg2-bin
  libhdf5-dev hdf5-tools python3-h5py python3-numpy
  systemd man-db lintian strace acl
  dosfstools fusefat bindfs e2fsprogs util-linux
  prometheus prometheus-node-exporter
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
