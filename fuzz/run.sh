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

# The container and the library it loads through, compiled straight from
# source; the tree fuzzer also builds its files with the test support.
flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
  -fno-sanitize-recover=undefined -I. -Icorelib/include)
mapfile -t library < <(ls lsf/*.cpp corelib/*.cpp)
mapfile -t support < <(ls lsf/tests/support/*.cpp)
clang++ "${flags[@]}" "${library[@]}" fuzz/load_and_use.cpp fuzz/lsf_fuzzer.cpp \
  -o "$out/lsf_fuzzer" || exit 1
clang++ "${flags[@]}" "${library[@]}" "${support[@]}" fuzz/load_and_use.cpp fuzz/seed_files.cpp \
  fuzz/lsf_tree_fuzzer.cpp -o "$out/lsf_tree_fuzzer" || exit 1

# The seed corpus and the hand-made regression inputs are committed; they
# are made again only when the corpus is missing.
if [ -z "$(ls fuzz/corpus 2>/dev/null)" ]; then
  clang++ -std=c++20 -O1 -I. lsf/tests/support/*.cpp corelib/riff_*.cpp fuzz/seed_files.cpp \
    fuzz/make_inputs.cpp -o "$out/make_inputs" && "$out/make_inputs" fuzz/corpus fuzz/regressions || exit 1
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

# Half the time on raw bytes, half on changed trees. New inputs go to scratch
# corpora; the seed corpus stays as committed. Raw inputs may be long enough to
# hold chunks above 64 KiB (the seed large.lsf has some), which the core
# library leaves in the file until they are written.
half=$(( (seconds + 1) / 2 ))
status=0
for fuzzer in lsf_fuzzer lsf_tree_fuzzer; do
  work="$out/corpus-$fuzzer"
  mkdir -p "$work" "$out/crashes"
  seeds=(fuzz/corpus)
  max_len=262144
  if [ "$fuzzer" = lsf_tree_fuzzer ]; then
    seeds=()
    max_len=65536
  fi
  "$out/$fuzzer" "$work" "${seeds[@]}" -max_total_time="$half" -max_len="$max_len" \
    -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$out/crashes/$fuzzer-" \
    -print_final_stats=1 >"$out/$fuzzer.log" 2>&1
  rc=$?
  echo "== $fuzzer"
  tail -n 6 "$out/$fuzzer.log"
  if [ $rc -ne 0 ]; then
    echo "fuzz: $fuzzer crashed; inputs in $out/crashes/ (keep them in fuzz/regressions/;"
    echo "      for the tree fuzzer, LSF_FUZZ_KEEP=FILE $out/lsf_tree_fuzzer INPUT keeps its file)"
    status=1
  fi
done
[ $status -eq 0 ] && echo "fuzz: no crash in ${seconds}s"
exit $status
