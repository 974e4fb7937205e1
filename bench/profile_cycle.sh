#!/usr/bin/env bash
# Profiles the logger binary's steady cycle with perf (call graphs) and prints where the time
# goes: kernel against user space, the kernel's time by system call, and the cycle's parts.
# Usage: bench/profile_cycle.sh [--ring] [--samples N] [--cycles N] DIRECTORY
#   DIRECTORY: made afresh, on the file system to be profiled (a tmpfs shows the CPU cost);
#   --ring: the destination holds 10001 stored files first, so every store deletes one;
#   --samples: record length (default 1000); --cycles: cycles profiled (default 9000).
# Needs perf (Debian's linux-perf) and a build in build/ (BUILD=... for another).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
ring=0 samples=1000 cycles=9000
while [ $# -gt 1 ]; do
  case $1 in
    --ring) ring=1; shift ;;
    --samples) samples=$2; shift 2 ;;
    --cycles) cycles=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || { sed -n 4,8p "$0" >&2; exit 2; }
dir=$(realpath -m "$1")
rm -rf "$dir" && mkdir -p "$dir/data"
cd "$dir"

# The benchmark's settings and scenario: two 16-bit channels of a constant level, data ready
# at the first poll, an interrupt at the start after the last cycle.
cat > settings.json <<'JSON'
{"oscilloscope": {"channels": [
 {"number": 1, "sampler": {"next": {"sample_rate": 1e6, "resolution": 12}}, "trigger": {"next": {"pre_sample_ratio": 0.5}}},
 {"number": 2, "sampler": {"next": {"sample_rate": 1e6, "resolution": 12}}, "trigger": {"next": {"pre_sample_ratio": 0.5}}}]}}
JSON
"$build/bin/lsf" build settings.json -o standalone.lsf >/dev/null
scenario() { # cycles file
  local channel='{"raw_type": 32, "enabled": true, "range": 4.0, "signal": {"shape": "dc", "offset": 0.5}}'
  cat > "$2" <<JSON
{"devices": [{"type": "oscilloscope", "name": "BENCH-SCOPE", "serial": 10001, "pacing": "polls",
  "data_ready_after_polls": 0, "record_length": $samples, "channels": [$channel, $channel]}],
 "faults": [{"function": "lumvex_hw_oscilloscope_start", "call": $(($1 + 1)), "signal": 2}]}
JSON
}
logger() { # destination
  "$build/bin/quellrec" --source standalone.lsf --destination "$1" --tmpfile tmp.lsf \
    --logfile statuslog.txt 2>/dev/null
}

if [ $ring -eq 1 ]; then
  scenario 1 one.json
  mkdir -p sample && LUMVEX_HW_SIM=$dir/one.json logger sample
  stored=$(ls sample/* | head -1)
  for i in $(seq -f %09g 0 10000); do cp "$stored" "data/2000-01-01T00-00-00-$i+0000_10001.lsf"; done
  rm -rf sample
fi
scenario "$cycles" scenario.json
LUMVEX_HW_SIM=$dir/scenario.json perf record -q -F 15000 --call-graph dwarf,16384 -o perf.data \
  -- "$build/bin/quellrec" --source standalone.lsf --destination data --tmpfile tmp.lsf \
  --logfile statuslog.txt 2>/dev/null
echo "$(ls data | wc -l) files in the destination after $cycles cycles$([ $ring -eq 1 ] && echo ' (full ring)')"
python3 "$root/bench/profile_cycle.py" perf.data
