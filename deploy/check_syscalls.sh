#!/usr/bin/env bash
# Runs the logger under strace against simulated instruments (it measures, then
# a simulated interrupt ends the run) and checks that every system call it made
# is one that the unit's SystemCallFilter= lines allow, so the filter does not
# break the logger's own code. Calls of the instrument maker's libraries are not
# seen here.
# usage: check_syscalls.sh UNIT_TEMPLATE QUELLREC LSF DEMO_DESCRIPTION
set -uo pipefail
unit=$1 quellrec=$(realpath "$2") lsf=$3 description=$4
# The demo's instruments; an interrupt during the third start ends the run after two
# stored measurements.
scenario=$(dirname "$(realpath "$0")")/two-measurements.json
for tool in strace systemd-analyze; do
  if ! command -v $tool >/dev/null; then
    echo "SKIPPED: $tool is not installed"
    exit 0
  fi
done

# The names in a filter's sets, nested sets expanded.
expand() {
  local word
  for word in "$@"; do
    case $word in
      @*) systemd-analyze syscall-filter "$word" | sed -e '1d' -e '/^ *#/d' -e 's/^ *//' |
        while read -r member; do [ -n "$member" ] && expand "$member"; done ;;
      *) echo "$word" ;;
    esac
  done
}
allowed=() denied=()
while IFS= read -r value; do
  if [[ $value == "~"* ]]; then
    read -r -a words <<<"${value#\~}"
    denied+=("${words[@]}")
  else
    read -r -a words <<<"$value"
    allowed+=("${words[@]}")
  fi
done < <(sed -n 's/^SystemCallFilter=//p' "$unit")
[ ${#allowed[@]} -gt 0 ] || { echo "no SystemCallFilter= allow-list in $unit"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/data"
"$lsf" build "$description" -o "$work/standalone.lsf" >/dev/null || exit 1
# As the unit runs it: notifications and watchdog pings go to NOTIFY_SOCKET. Nobody listens
# there, but the logger makes the same calls to send them.
(cd "$work" && LUMVEX_HW_SIM="$scenario" NOTIFY_SOCKET="$work/notify" WATCHDOG_USEC=60000000 \
  timeout 60 strace -f -qq -o "$work/trace" \
  "$quellrec" --tmpfile "$work/tmp.lsf" >/dev/null 2>&1) ||
  { echo "the logger failed under strace"; exit 1; }
[ "$(find "$work/data" -name '*.lsf' | wc -l)" -eq 2 ] || { echo "the logger stored no files"; exit 1; }

# Each line: PID NAME(ARGS...; the resumption lines of interrupted calls have no name.
sed -n 's/^[0-9]* \([a-z0-9_]*\)(.*/\1/p' "$work/trace" | sort -u >"$work/used"
expand "${allowed[@]}" | sort -u >"$work/allowed"
expand "${denied[@]}" | sort -u >"$work/denied"
outside=$(comm -23 "$work/used" "$work/allowed" | tr '\n' ' ')
refused=$(comm -12 "$work/used" "$work/denied" | tr '\n' ' ')
echo "$(wc -l <"$work/used") system calls used, $(wc -l <"$work/allowed") allowed"
[ -z "$outside" ] || echo "used, but not in the allowed sets: $outside"
[ -z "$refused" ] || echo "used, but denied: $refused"
[ -z "$outside$refused" ]
