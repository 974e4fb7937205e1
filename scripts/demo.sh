#!/usr/bin/env bash
# Builds quellrec and shows its command line.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"
build/bin/quellrec --help
