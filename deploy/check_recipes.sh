#!/usr/bin/env bash
# Checks the units of deploy/README.md's recipes with `systemd-analyze verify` against an
# unpacked package tree ROOT, as they would be on a host. The unit texts come from the guide
# itself, so guide and check cannot drift: every ```ini block whose first line is
# "# /etc/systemd/system/PATH" is written to ROOT/etc/systemd/system/PATH, and each unit it
# makes or changes (a drop-in NAME.d/*.conf changes NAME) is verified, together with every
# unit that a sh block enables (`systemctl enable [--now] UNIT...`).
# usage: check_recipes.sh ROOT README
set -uo pipefail
root=$(realpath "$1") readme=$2
if ! command -v systemd-analyze >/dev/null; then
  echo "SKIPPED: systemd-analyze is not installed (Debian package systemd)"
  exit 0
fi
units_dir=$root/etc/systemd/system
mkdir -p "$units_dir"
# The host's own units (targets, slices) beside the package's, as on a host; the package's
# files are not replaced.
cp -rn /usr/lib/systemd/system/. "$root/usr/lib/systemd/system/" 2>/dev/null

# PATH<TAB>line for every line of the marked ini blocks, without the indentation of the
# list item the block is in (that of its first line).
blocks=$(awk '
  /^ *```ini *$/ { inside = 1; first = 1; next }
  /^ *```/ { inside = 0; path = ""; next }
  inside && first {
    first = 0
    if (match($0, /^ *# \/etc\/systemd\/system\/[^ ]+$/)) {
      indent = length($0) - length(substr($0, match($0, /#/)))
      path = substr($0, indent + 3)
    }
    next
  }
  inside && path != "" { print path "\t" substr($0, indent + 1) }
' "$readme")
[ -n "$blocks" ] || { echo "no unit texts marked in $readme"; exit 1; }
units=()
while read -r path; do
  mkdir -p "$(dirname "$root$path")"
  awk -F'\t' -v p="$path" '$1 == p { print substr($0, length(p) + 2) }' <<<"$blocks" >"$root$path"
  unit=${path#/etc/systemd/system/}
  units+=("${unit%%.d/*}")
done < <(cut -f1 <<<"$blocks" | sort -u)

# The system's commands that the recipes run (mkdir), copied from this host, as a host has
# them; the package's own come from the package. verify looks only at the first command of
# each kind, so every one is looked for here.
missing=0
while read -r command; do
  if [ ! -e "$root$command" ] && [ -x "$command" ]; then
    mkdir -p "$(dirname "$root$command")" && cp -L "$command" "$root$command"
  fi
  if [ ! -x "$root$command" ]; then
    echo "a recipe runs $command, which neither the package nor this host has"
    missing=1
  fi
done < <(cut -f2- <<<"$blocks" | sed -n 's/^Exec[A-Za-z]*=[-@:+!]*\(\/[^ ]*\).*/\1/p' | sort -u)

# Units that the guide's shell blocks enable.
while read -r unit; do
  [[ $unit == *.* ]] || unit=$unit.service
  units+=("$unit")
done < <(awk '/^ *```sh *$/ { inside = 1; next } /^ *```/ { inside = 0 } inside' "$readme" |
  sed -n 's/.*systemctl enable \(--now \)\{0,1\}\(.*\)$/\2/p' | tr ' ' '\n' | grep -v '^-')

mapfile -t units < <(printf '%s\n' "${units[@]}" | sort -u)
echo "verifying ${units[*]}"
output=$(MANPATH="$root/usr/share/man:" systemd-analyze verify --root="$root" "${units[@]}" 2>&1)
status=$?
if [ $status -ne 0 ] || [ -n "$output" ]; then
  echo "systemd-analyze verify: $status"
  echo "$output"
  exit 1
fi
[ $missing -eq 0 ]
