#!/usr/bin/env bash
# Who may read what, on a system where the quellrec package is installed and the logger
# has run as its unit runs it (it stored measurements in /var/lib/quellrec/data and left its
# lock file in /run/quellrec). Makes two users: a reader in quellrec-readers and an outsider
# in no group of the service's; the metrics user runs with the groups its unit gives it.
# Each case runs one command as one of them and expects it to succeed or to be refused;
# afterwards every file and directory of the service must be as before, and a refused
# command must not have changed anything.
# Adds users, so it runs only in a throwaway root (QUELLREC_THROWAWAY_ROOT=1), as root.
# usage: check_access.sh
set -uo pipefail
if [ "${QUELLREC_THROWAWAY_ROOT:-}" != 1 ] || [ "$(id -u)" -ne 0 ]; then
  echo "check_access: runs as root in a throwaway root only (QUELLREC_THROWAWAY_ROOT=1)" >&2
  exit 2
fi

export W=/var/lib/quellrec
export D=$W/data T=$W/statuslog.txt L=$W/standalone.lsf R=/run/quellrec
export K=$R/tmp.lsf.lock C=/var/lib/prometheus/node-exporter
S=$(find "$D" -maxdepth 1 -name '*.lsf' | sort | head -1)
export S
failures=0
fail() { echo "check_access: $*"; failures=$((failures + 1)); }
for file in "$S" "$T" "$L" "$K"; do
  [ -f "$file" ] || { echo "check_access: ${file:-no stored measurement}: missing; run the logger first"; exit 1; }
done
export SUM STATUS_SUM
SUM=$(sha256sum <"$S") STATUS_SUM=$(sha256sum <"$T")

reader=quellrec-test-reader outsider=quellrec-test-outsider
useradd --system --no-create-home --shell /usr/sbin/nologin --user-group \
  --groups quellrec-readers "$reader" || exit 1
useradd --system --no-create-home --shell /usr/sbin/nologin --user-group "$outsider" || exit 1
trap 'userdel "$reader"; userdel "$outsider"' EXIT
# The metrics user as its unit runs it: its own group and the unit's supplementary ones.
metrics_groups=quellrec-metrics
for group in $(sed -n 's/^SupplementaryGroups=//p' /usr/lib/systemd/system/quellrec-metrics.service); do
  metrics_groups+=",$group"
done

as() { # who, shell command
  local who=$1
  case $who in
    reader) setpriv --reuid="$reader" --regid="$reader" --init-groups -- sh -c "$2" ;;
    outsider) setpriv --reuid="$outsider" --regid="$outsider" --init-groups -- sh -c "$2" ;;
    metrics) setpriv --reuid=quellrec-metrics --regid=quellrec-metrics \
      --groups="$metrics_groups" -- sh -c "$2" ;;
  esac
}

# Everything of the service's as it stands: paths, kinds, inodes, modes, owners, sizes,
# times, ACLs and the contents of the files.
snapshot() {
  find "$W" "$R" -printf '%p %y %i %m %U %G %s %T@ %l\n' | sort
  getfacl -R -P -p "$W" "$R" 2>/dev/null
  find "$W" "$R" -type f -exec sha256sum {} + | sort
}
before=$(snapshot)

# expect (ok or refused) | who | what | command
cases=$(cat <<'CASES'
ok|reader|lists the measurements|ls "$D" >/dev/null
ok|reader|reads a stored measurement|test "$(sha256sum <"$S")" = "$SUM"
ok|reader|reads the status file|test "$(sha256sum <"$T")" = "$STATUS_SUM"
ok|metrics|lists the measurements|ls "$D" >/dev/null
ok|metrics|reads a stored measurement|test "$(sha256sum <"$S")" = "$SUM"
ok|metrics|reads the status file|test "$(sha256sum <"$T")" = "$STATUS_SUM"
refused|outsider|lists the measurements|ls "$D"
refused|outsider|reads a stored measurement|cat "$S"
refused|outsider|reads the status file|cat "$T"
CASES
)
# What none of them may do.
for who in reader outsider metrics; do
  cases+=$'\n'$(sed "s/^/refused|$who|/" <<'CASES'
writes a stored measurement|printf x >>"$S"
truncates a stored measurement|: >"$S"
deletes a stored measurement|rm -f "$S"
renames a stored measurement|mv "$S" "$S.moved"
replaces a stored measurement with a link|ln -sf /etc/hostname "$S"
adds a measurement to the destination|touch "$D/2000-01-01T00-00-00-000000000+0000_10001.lsf"
plants a link in the destination|ln -s /etc/hostname "$D/.planted.part"
changes the destination's mode|chmod 0777 "$D"
changes the destination's ACL|setfacl -m o::rwx "$D"
reads the settings file|cat "$L"
writes the settings file|printf x >>"$L"
replaces the settings file|ln -sf /etc/hostname "$L"
deletes the settings file|rm -f "$L"
writes the status file|printf x >>"$T"
truncates the status file|: >"$T"
replaces the status file with a link|ln -sf /etc/hostname "$T"
deletes the status file|rm -f "$T"
lists the working directory|ls "$W"
adds a file to the working directory|touch "$W/planted"
plants a link at a lock file's name in the working directory|ln -s /etc/hostname "$W/tmp.lsf.lock"
changes the working directory's mode|chmod 0777 "$W"
lists the runtime directory|ls "$R"
opens the lock file|cat "$K"
deletes the lock file|rm -f "$K"
replaces the lock file with a link|ln -sf /etc/hostname "$K"
reads the working copy|cat "$R/tmp.lsf"
CASES
)
done
if [ -d "$C" ]; then
  cases+=$'\n''ok|metrics|replaces a file in the collector'\''s directory|f=$(mktemp "$C/.quellrec-check.XXXXXX") && mv -f "$f" "$C/quellrec-check.prom"'
  cases+=$'\n''refused|reader|adds a file to the collector'\''s directory|touch "$C/quellrec-check-reader.prom"'
fi

count=0
while IFS='|' read -r expect who what command; do
  [ -n "$expect" ] || continue
  count=$((count + 1))
  if as "$who" "$command" >/dev/null 2>&1; then outcome=ok; else outcome=refused; fi
  [ "$outcome" = "$expect" ] || fail "the $who $what: $outcome, expected $expect ($command)"
done <<<"$cases"
rm -f "$C/quellrec-check.prom" "$C/quellrec-check-reader.prom"

after=$(snapshot)
if [ "$before" != "$after" ]; then
  fail "the service's files changed:"
  diff <(echo "$before") <(echo "$after") | sed 's/^/  /'
fi
[ $failures -eq 0 ] && echo "access: $count cases checked, the service's files unchanged"
[ $failures -eq 0 ]
