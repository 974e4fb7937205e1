#!/usr/bin/env bash
# Installs what cross-building quellrec for 64-bit ARM Linux and running its
# tests under user-mode emulation needs: the cross compiler, qemu-user and the
# arm64 multiarch packages of the libraries; and for the test of the arm64
# packages in an arm64 Debian root (scripts/arm64-root-test.sh) mmdebstrap and
# qemu-user-static. Installs only what is missing, so a prepared machine pays
# nothing. Exits non-zero with a message when the
# packages cannot be had (no root, no arm64 packages reachable), so that a
# caller can skip the cross build.
set -uo pipefail

# Host build tools and emulator, and the arm64 builds of every library the
# project links.
# nlohmann-json is header-only and architecture-independent.
packages=(
  cmake ninja-build pkg-config file g++-aarch64-linux-gnu qemu-user
  libboost-program-options-dev:arm64 libfmt-dev:arm64 libudev-dev:arm64 libsystemd-dev:arm64
  libgtest-dev:arm64 libgmock-dev:arm64
  nlohmann-json3-dev
  mmdebstrap arch-test debian-archive-keyring qemu-user-static
)

fail() {
  echo "install-cross-deps: $*" >&2
  echo "install-cross-deps: the arm64 cross build cannot run on this machine" >&2
  exit 1
}

have_arm64() { dpkg --print-architecture | grep -qx arm64 || dpkg --print-foreign-architectures | grep -qx arm64; }

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && have_arm64 && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  sudo=(sudo -n)
else
  fail "missing ${missing[*]}, and installing needs root or password-less sudo"
fi

added_arch=0
if ! have_arm64; then
  "${sudo[@]}" dpkg --add-architecture arm64 || fail "dpkg --add-architecture arm64 failed"
  added_arch=1
fi

# Takes the architecture back out when nothing could be installed for it, so a
# mirror without arm64 does not break every later apt-get update here.
undo_arch() {
  if [ $added_arch -eq 1 ] && ! dpkg-query -W -f='${Architecture}\n' 2>/dev/null | grep -qx arm64; then
    "${sudo[@]}" dpkg --remove-architecture arm64 || true
    "${sudo[@]}" apt-get update -q >/dev/null 2>&1 || true
  fi
}

echo "install-cross-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo[@]}" apt-get update -q; then
  undo_arch
  fail "apt-get update failed (are arm64 package lists reachable?)"
fi
if ! "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; then
  undo_arch
  fail "could not install ${missing[*]}"
fi

for tool in aarch64-linux-gnu-g++ qemu-aarch64; do
  command -v "$tool" >/dev/null || fail "$tool is not on PATH after installing"
done
