#!/usr/bin/env bash
# Cross-builds quellrec for 64-bit ARM Linux in build-arm64/ (warnings as
# errors, no benchmarks) and runs its tests under qemu-user; then it makes the
# arm64 Debian packages, checks them as scripts/check-packages.sh does the native
# ones, and installs and runs them in an arm64 Debian root
# (scripts/arm64-root-test.sh, which skips with a message where it cannot run).
# QUELLREC_CROSS_PACKAGES=0 leaves the packages out. Exits non-zero when anything
# fails. When the arm64 packages cannot be
# installed it fails too, unless QUELLREC_CROSS_OPTIONAL=1, which makes it
# skip with a message and exit 0.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

build="build-arm64"
jobs=$(nproc)
# Emulated tests are slower, and many system tests mostly sleep, so run more
# at once than there are cores and allow each more time than natively.
ctest_jobs=$((jobs * 3 > 12 ? jobs * 3 : 12))
started=$SECONDS
step() { echo; echo "==== $* ($((SECONDS - started)) s)"; }

step "cross build: packages"
if ! scripts/install-cross-deps.sh; then
  if [ "${QUELLREC_CROSS_OPTIONAL:-0}" = 1 ]; then
    echo "cross build skipped: the arm64 cross-build packages are not available here"
    exit 0
  fi
  echo "cross build failed: the arm64 cross-build packages are not available" \
    "(set QUELLREC_CROSS_OPTIONAL=1 to skip instead)"
  exit 1
fi

step "cross build: configure and build for aarch64"
mkdir -p "$build"
if ! cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
  -DQUELLREC_WERROR=ON -DQUELLREC_BENCHMARKS=OFF >"$build/configure.log" 2>&1; then
  cat "$build/configure.log"
  echo "cross build failed: configuring"
  exit 1
fi
# Tests that cannot run under the emulator say so while configuring.
grep -h "left out" "$build/configure.log"
if ! cmake --build "$build" -j "$jobs"; then
  echo "cross build failed"
  exit 1
fi

step "cross build: check that the binaries are aarch64"
mapfile -t elves < <(find "$build/bin" "$build/lib" -type f -perm -u+x 2>/dev/null | sort)
if [ ${#elves[@]} -eq 0 ]; then
  echo "no binaries in $build/bin or $build/lib"
  exit 1
fi
wrong=0
for f in "${elves[@]}"; do
  desc=$(file -b "$f")
  case "$desc" in
    ELF*"ARM aarch64"*) ;;
    *) echo "not an aarch64 binary: $f: $desc"; wrong=1 ;;
  esac
done
[ $wrong -eq 0 ] || exit 1
echo "${#elves[@]} binaries, all ELF 64-bit ARM aarch64"

step "cross build: tests under qemu-aarch64"
ctest --test-dir "$build" --output-on-failure --no-tests=error --timeout 600 -j "$ctest_jobs"
status=$?

# Another build, for the prefix /usr without tests (about a minute on 2 cores), and the
# packages where they will run (about two minutes, most of it mmdebstrap).
if [ "${QUELLREC_CROSS_PACKAGES:-1}" = 1 ]; then
  step "cross build: arm64 Debian packages"
  # The emulator of the toolchain file runs the packaged programs.
  if ! { scripts/package.sh arm64 >/dev/null && DEB_HOST_ARCH=arm64 \
    QUELLREC_PACKAGE_RUNNER=/usr/bin/qemu-aarch64 scripts/check-packages.sh build-arm64-deb; }; then
    echo "arm64 packages failed"
    status=1
  else
    step "cross build: the arm64 packages in an arm64 Debian root"
    scripts/arm64-root-test.sh build-arm64-deb || status=1
  fi
fi

echo
echo "cross build and tests took $((SECONDS - started)) s"
if [ $status -eq 0 ]; then echo "cross build: all tests passed"; else echo "CROSS BUILD TESTS FAILED"; fi
exit $status
