#!/usr/bin/env bash
# Checks the alert rules with Prometheus's own tool: their syntax and lint (`promtool check
# rules`), then the unit tests whose series make each alert fire and not fire.
# usage: check_alerts.sh RULES TESTS
set -uo pipefail
rules=$1 tests=$2
if ! command -v promtool >/dev/null; then
  echo "SKIPPED: promtool is not installed (Debian package prometheus)"
  exit 0
fi
promtool check rules "$rules" || exit 1
# The tests name the rules file beside them.
cd "$(dirname "$tests")" && promtool test rules "$(basename "$tests")"
