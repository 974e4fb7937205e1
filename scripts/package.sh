#!/usr/bin/env bash
# Builds the Debian packages quellrec_VERSION_ARCH.deb and
# quellrec-standins_VERSION_ARCH.deb with CPack, for this machine's architecture
# in build-deb/, or with `arm64` for the 64-bit ARM board in build-arm64-deb/
# (needs scripts/install-cross-deps.sh). The build is made for the prefix /usr
# with Debian's hardening flags (dpkg-buildflags), without tests.
# Prints the paths of the packages; exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."

configure=(-DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=None -DQUELLREC_WERROR=ON
  -DQUELLREC_TESTS=OFF -DQUELLREC_BENCHMARKS=OFF)
case "${1:-}" in
  "") build="build-deb" ;;
  arm64)
    build="build-arm64-deb"
    export DEB_HOST_ARCH=arm64
    configure+=(-DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake)
    ;;
  *) echo "usage: $0 [arm64]" >&2; exit 2 ;;
esac

# Libraries go to the multiarch directory, which GNUInstallDirs picks by itself
# only for a native build.
multiarch=$(dpkg-architecture -a "${DEB_HOST_ARCH:-$(dpkg --print-architecture)}" \
  -q DEB_HOST_MULTIARCH 2>/dev/null)
configure+=(-DCMAKE_INSTALL_LIBDIR="lib/$multiarch")

# Debian's flags without debugging information: the packages are stripped, and
# the compiler is faster without it. CMake takes no CPPFLAGS, so they go with
# the compiler flags.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
export DEB_CFLAGS_MAINT_STRIP=-g DEB_CXXFLAGS_MAINT_STRIP=-g
cppflags=$(dpkg-buildflags --get CPPFLAGS)
CFLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CFLAGS CXXFLAGS LDFLAGS

# A fresh directory, so the flags above are the ones in the cache.
rm -rf "$build"
cmake -S . -B "$build" -G Ninja "${configure[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
ls "$PWD/$build"/*.deb
