#!/usr/bin/env bash
# Builds the LSF loading fuzzer with clang's libFuzzer and sanitizers, checks
# every kept regression input, then fuzzes for a bounded time from the seed
# corpus. Exits non-zero when an input crashes.
#   FUZZ_SECONDS  how long to fuzz (default 60)
#   FUZZ_OUT      build and work directory (default build-fuzz)
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${FUZZ_SECONDS:-60}
out=${FUZZ_OUT:-$root/build-fuzz}
mkdir -p "$out" || exit 1

# The container and the library it loads through, compiled straight from source.
mapfile -t sources < <(ls lsf/*.cpp corelib/*.cpp)
clang++ -std=c++20 -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I. -Icorelib/include \
  "${sources[@]}" fuzz/lsf_fuzzer.cpp -o "$out/lsf_fuzzer" || exit 1

# The seed corpus and the hand-made regression inputs are committed; they
# are made again only when the corpus is missing.
if [ -z "$(ls fuzz/corpus 2>/dev/null)" ]; then
  clang++ -std=c++20 -O1 -I. lsf/tests/support/*.cpp corelib/riff_*.cpp fuzz/make_inputs.cpp \
    -o "$out/make_inputs" && "$out/make_inputs" fuzz/corpus fuzz/regressions || exit 1
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Inputs that once crashed must stay fixed.
mapfile -t regressions < <(ls fuzz/regressions/* 2>/dev/null)
if [ ${#regressions[@]} -gt 0 ]; then
  "$out/lsf_fuzzer" "${regressions[@]}" >"$out/regressions.log" 2>&1 || {
    cat "$out/regressions.log"
    echo "fuzz: a regression input fails again"
    exit 1
  }
fi

# New inputs found go to a scratch corpus; the seed corpus stays as committed.
work="$out/corpus"
mkdir -p "$work" "$out/crashes"
"$out/lsf_fuzzer" "$work" fuzz/corpus -max_total_time="$seconds" -max_len=65536 \
  -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$out/crashes/" -print_final_stats=1 \
  >"$out/fuzz.log" 2>&1
status=$?
tail -n 20 "$out/fuzz.log"
if [ $status -ne 0 ]; then
  echo "fuzz: crash found; inputs in $out/crashes/ (keep them in fuzz/regressions/)"
  exit 1
fi
echo "fuzz: no crash in ${seconds}s"
