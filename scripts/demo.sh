#!/usr/bin/env bash
# Sets up, builds, and runs the logger in demo/ against the simulated instruments (the
# hardware library's built-in scenario: generator SIM-AWG and oscilloscope SIM-SCOPE) until
# Ctrl-C. Measurements land in demo/data, the status record in demo/statuslog.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"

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
