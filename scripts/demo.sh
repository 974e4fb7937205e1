#!/usr/bin/env bash
# Sets up, builds, and runs the logger in demo/ against the simulated instruments (the
# hardware library's built-in scenario: generator SIM-AWG and oscilloscope SIM-SCOPE) until
# Ctrl-C. Measurements land in demo/data, the status record in demo/statuslog.txt.
#
# scripts/demo.sh --night runs a night instead, in demo/night/ on the simulator's night
# scenario (hwsim/examples/night.json): ten hours a minute, channel 1 drifting, a glitch on
# channel 2 now and then, and both instruments away from 3 h to 5.5 h. The logger then ends
# with a failure; like the service, the script starts it again 5 s later, and the new logger
# waits for the instruments and measures on, until Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

night=0
case "${1:-}" in
  "") ;;
  --night) night=1 ;;
  *) echo "usage: scripts/demo.sh [--night]" >&2; exit 2 ;;
esac

scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"

if [ $night -eq 0 ]; then
  mkdir -p demo/data
  build/bin/lsf build examples/demo.json -o demo/standalone.lsf

  cat <<TEXT

quellrec runs in demo/ now; press Ctrl-C to end it (exit status 0).
  status record:   cat demo/statuslog.txt
  stored files:    ls demo/data
  look at a file:  build/bin/lsf dump demo/data/<name>.lsf
Before each store the destination is brought to at most 10000 files (10001 after it) and at least 1 GiB available, deleting the oldest.

TEXT

  cd demo
  # No LUMVEX_HW_SIM: the simulated hardware library uses its built-in demo scenario.
  unset LUMVEX_HW_SIM
  status=0
  "$root/build/bin/quellrec" || status=$?
  echo
  echo "quellrec ended with exit status $status; last status record:"
  cat statuslog.txt
  echo
  echo "$(find data -maxdepth 1 -name '*.lsf' | wc -l) files in demo/data"
  exit $status
fi

# A night of its own: an empty destination, and the night's start in the scenario, so that
# each logger started again goes on in the same night (and waits while the instruments are
# away) instead of beginning another.
mkdir -p demo/night/data
find demo/night/data -mindepth 1 -maxdepth 1 -delete
build/bin/lsf build examples/demo.json -o demo/night/standalone.lsf
sed "s/\"time_scale\": \([0-9.]*\)/\"time_scale\": \1, \"start\": $(date +%s.%N)/" \
  hwsim/examples/night.json >demo/night/scenario.json
grep -q '"start"' demo/night/scenario.json ||
  { echo "demo.sh: no \"time_scale\" in hwsim/examples/night.json to start the night at" >&2; exit 1; }

cat <<TEXT

quellrec runs a night in demo/night/ now, ten hours a minute; press Ctrl-C to end it.
At 3 h (after 18 s) both instruments leave until 5.5 h (33 s): the logger ends with a failure and
is started again 5 s later, as the service would, to wait for them.
  status record:   cat demo/night/statuslog.txt
  the night:       build/bin/lsf summary demo/night/data
                   build/bin/lsf trend demo/night/data -o demo/night/trend.svg

TEXT

cd demo/night
export LUMVEX_HW_SIM=$root/demo/night/scenario.json
stopped=0
# Ctrl-C reaches the logger too, which ends at its next check with exit status 0; the trap
# only keeps this script from ending before it has told the night.
trap 'stopped=1' INT
while :; do
  status=0
  "$root/build/bin/quellrec" || status=$?
  echo "quellrec ended with exit status $status; last status record: $(cat statuslog.txt)"
  if [ $status -eq 0 ] || [ $stopped -eq 1 ]; then
    break
  fi
  echo "starting it again in 5 s, as the service would (RestartSec=5)"
  sleep 5 || true
  [ $stopped -eq 1 ] && break
done
trap - INT
echo
echo "$(find data -maxdepth 1 -name '*.lsf' | wc -l) files in demo/night/data"
if [ -n "$(find data -maxdepth 1 -name '*.lsf' -print -quit)" ]; then
  "$root/build/bin/lsf" summary data | tail -n 1
fi
exit $status
