#!/usr/bin/env bash
# Builds quellrec twice, once with warnings as errors and once more with
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test in both;
# then builds the Debian packages and checks them. Exits non-zero when anything
# fails.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh || exit 1

jobs=$(nproc)
# Many system tests spend their time sleeping (the logger pauses 5 s after a
# failure), so run more of them at once than there are cores.
ctest_jobs=$(( jobs * 3 > 12 ? jobs * 3 : 12 ))
status=0
step() { echo; echo "==== $*"; }

step "format check"
mapfile -t sources < <(git ls-files '*.h' '*.cpp' '*.c')
if [ ${#sources[@]} -gt 0 ] && ! clang-format --dry-run --Werror "${sources[@]}"; then
  echo "clang-format: the files above are not formatted (run: clang-format -i FILE)"
  status=1
fi

step "build: warnings as errors"
cmake -S . -B build -G Ninja -DQUELLREC_WERROR=ON >/dev/null &&
  cmake --build build -j "$jobs" || exit 1

step "build: AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUELLREC_WERROR=ON \
  -DQUELLREC_SANITIZE=ON -DQUELLREC_BENCHMARKS=OFF >/dev/null &&
  cmake --build build-asan -j "$jobs" || exit 1

step "tests: build"
ctest --test-dir build --output-on-failure --timeout 300 -j "$ctest_jobs" || status=1

step "tests: build-asan"
ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure --timeout 600 -j "$ctest_jobs" || status=1

step "Debian packages: build, contents, lintian, packaged programs"
scripts/package.sh && scripts/check-packages.sh || status=1

if [ -x fuzz/run.sh ]; then
  step "fuzzing"
  fuzz/run.sh || status=1
fi

echo
if [ $status -eq 0 ]; then echo "all checks passed"; else echo "SOME CHECKS FAILED"; fi
exit $status
