#!/usr/bin/env bash
# Installs, removes and purges the quellrec package DEB the way dpkg runs its
# maintainer scripts, inside a mount namespace whose /etc, /usr and /var are
# overlays and whose /run is a fresh tmpfs, all of which vanish afterwards, so the
# machine itself does not change. Checks the system users and groups, the working
# directory and its access, the units' enabling, the metrics user's access to the node
# exporter's directory (made before and after the installation), and that removing and
# purging keep the settings file and the measurements. Given the stand-ins' package
# STANDINS (of this machine's architecture) and the description of a settings file, it
# also runs the logger as its unit would and checks who may read what
# (deploy/check_access.sh). Needs root; says so and exits 0 without it.
# usage: check_maintainer_scripts.sh DEB [STANDINS DESCRIPTION]
set -uo pipefail
deb=$(realpath "$1")
standins=${2:+$(realpath "$2")}
description=${3:+$(realpath "$3")}
here=$(dirname "$(realpath "$0")")

if [ "${QUELLREC_IN_NAMESPACE:-}" != 1 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "maintainer scripts not checked: needs root"
    exit 0
  fi
  QUELLREC_IN_NAMESPACE=1 exec unshare --mount --propagation private "$0" "$@"
fi

tmp=$(mktemp -d)
for dir in etc usr var; do
  mkdir -p "$tmp/$dir.upper" "$tmp/$dir.work"
  if ! mount -t overlay overlay \
    -o "lowerdir=/$dir,upperdir=$tmp/$dir.upper,workdir=$tmp/$dir.work" "/$dir"; then
    echo "maintainer scripts not checked: cannot lay an overlay over /$dir"
    exit 0
  fi
done
mount -t tmpfs -o mode=0755 tmpfs /run || { echo "maintainer scripts not checked: no tmpfs on /run"; exit 0; }
# The test leaves nothing behind: the overlays go with the namespace.
trap 'rm -rf "$tmp"' EXIT

failures=0
fail() { echo "maintainer scripts: $*"; failures=$((failures + 1)); }
expect() { # description, command...
  local what=$1
  shift
  "$@" || fail "$what"
}
mode_owner() { stat -c '%a %U %G' "$1" 2>/dev/null; }

dpkg-deb -e "$deb" "$tmp/control"
mapfile -t files < <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {sub(/^\./, "", $6); print $6}')
wants=/etc/systemd/system/multi-user.target.wants/quellrec.service
timer_wants=/etc/systemd/system/timers.target.wants/quellrec-metrics.timer
collector=/var/lib/prometheus/node-exporter
# What getfacl says of a path: its entries, comments left out.
acl() { getfacl -p "$1" 2>/dev/null | grep -v '^#' | grep . | tr '\n' ' '; }
has_entry() { getfacl -p "$1" 2>/dev/null | grep -qx "$2"; } # path, ACL entry
metrics_may_write() { has_entry "$collector" 'user:quellrec-metrics:rwx'; }
metrics_may_not_write() { ! metrics_may_write; }
# A maintainer script with the environment dpkg gives it.
script() { # name, arguments
  local name=$1
  DPKG_MAINTSCRIPT_PACKAGE=quellrec DPKG_MAINTSCRIPT_NAME=$name DPKG_ROOT="" \
    DPKG_MAINTSCRIPT_ARCH=$(dpkg-deb -f "$deb" Architecture) \
    "$tmp/control/$name" "${@:2}" >"$tmp/out" 2>&1 || fail "$* failed: $(cat "$tmp/out")"
}
install_package() { # postinst arguments
  dpkg-deb -x "$deb" / || fail "cannot unpack $deb"
  script postinst "$@"
}
remove_package() {
  script prerm remove
  rm -f "${files[@]}"
  script postrm remove
}

if getent passwd quellrec >/dev/null; then
  echo "maintainer scripts not checked: this machine has a user quellrec already"
  exit 0
fi

# A first installation, on a host without the node exporter.
install_package configure
IFS=: read -r _ _ uid gid _ home shell < <(getent passwd quellrec)
expect "no system user quellrec" test -n "${uid:-}"
expect "quellrec is no system user (uid ${uid:-none})" test "${uid:-1000}" -lt 1000
expect "quellrec's group is not quellrec" test "$(getent group "${gid:-x}" | cut -d: -f1)" = quellrec
expect "quellrec's home is $home" test "$home" = /var/lib/quellrec
expect "quellrec can log in ($shell)" test "$shell" = /usr/sbin/nologin
expect "the group quellrec has members: $(getent group quellrec)" \
  test -z "$(getent group quellrec | cut -d: -f4)"
IFS=: read -r _ _ readers_gid readers < <(getent group quellrec-readers)
expect "no system group quellrec-readers" test "${readers_gid:-1000}" -lt 1000
expect "quellrec-readers has members: ${readers:-}" test -z "${readers:-}"
IFS=: read -r _ _ uid _ _ home shell < <(getent passwd quellrec-metrics)
expect "quellrec-metrics is no system user (uid ${uid:-none})" test "${uid:-1000}" -lt 1000
expect "quellrec-metrics can log in ($shell)" test "$shell" = /usr/sbin/nologin
expect "quellrec-metrics has a home ($home)" test "$home" = /nonexistent -a ! -e /nonexistent
expect "/var/lib/quellrec is '$(mode_owner /var/lib/quellrec)'" \
  test "$(mode_owner /var/lib/quellrec)" = "710 quellrec quellrec"
expect "/var/lib/quellrec's ACL is '$(acl /var/lib/quellrec)'" test "$(acl /var/lib/quellrec)" = \
  "user::rwx group::--x group:quellrec-readers:--x mask::--x other::--- "
expect "/var/lib/quellrec/data is '$(mode_owner /var/lib/quellrec/data)'" \
  test "$(mode_owner /var/lib/quellrec/data)" = "750 quellrec quellrec"
expect "/var/lib/quellrec/data's ACL is '$(acl /var/lib/quellrec/data)'" \
  test "$(acl /var/lib/quellrec/data)" = "user::rwx group::r-x group:quellrec-readers:r-x \
mask::r-x other::--- default:user::rwx default:group::r-x default:group:quellrec-readers:r-x \
default:mask::r-x default:other::--- "
expect "the status file is '$(mode_owner /var/lib/quellrec/statuslog.txt)'" \
  test "$(mode_owner /var/lib/quellrec/statuslog.txt)" = "640 quellrec quellrec" \
  -a ! -s /var/lib/quellrec/statuslog.txt
expect "the status file's ACL is '$(acl /var/lib/quellrec/statuslog.txt)'" \
  test "$(acl /var/lib/quellrec/statuslog.txt)" = \
  "user::rw- group::r-- group:quellrec-readers:r-- mask::r-- other::--- "
expect "the unit is not enabled" test -L "$wants"
expect "the metrics timer is not enabled" test -L "$timer_wants"

# The helper on what an administrator made before: a destination of another owner and
# mode with measurements in it keeps both and gets the readers' access, files included; a
# link in place of the status file or of a working directory is not followed.
helper=/usr/libexec/quellrec/make-working-directory
install -d -o root -g quellrec -m 2770 /var/lib/quellrec/c /var/lib/quellrec/c/data
install -m 0660 /dev/null /var/lib/quellrec/c/data/2000-01-01T00-00-00-000000000+0000_1.lsf
"$helper" /var/lib/quellrec/c >"$tmp/out" 2>&1 || fail "the helper failed on c: $(cat "$tmp/out")"
expect "the helper changed an existing destination ($(mode_owner /var/lib/quellrec/c/data))" \
  test "$(mode_owner /var/lib/quellrec/c/data)" = "2770 root quellrec"
expect "the helper gave the readers no access to an existing destination" \
  has_entry /var/lib/quellrec/c/data 'default:group:quellrec-readers:r-x'
expect "the helper left a stored measurement unreadable for the readers" \
  has_entry /var/lib/quellrec/c/data/2000-01-01T00-00-00-000000000+0000_1.lsf 'group:quellrec-readers:r--'
# Its permission bits; a set-group-id bit stays, as for the destination.
expect "the helper left c's working directory '$(mode_owner /var/lib/quellrec/c)'" \
  test "$(stat -c '%A %U %G' /var/lib/quellrec/c)" = "drwx--s--- quellrec quellrec"
install -m 0600 /dev/null "$tmp/elsewhere"
install -d -o quellrec -g quellrec -m 0700 /var/lib/quellrec/d
ln -s "$tmp/elsewhere" /var/lib/quellrec/d/statuslog.txt
ln -s "$tmp" /var/lib/quellrec/e
"$helper" /var/lib/quellrec/d >"$tmp/out" 2>&1
"$helper" /var/lib/quellrec/e >"$tmp/out" 2>&1 && fail "the helper took a link for a working directory"
expect "the helper followed a link in place of the status file ($(acl "$tmp/elsewhere"))" \
  test "$(acl "$tmp/elsewhere")" = "user::rw- group::--- other::--- "
expect "the helper followed a link in place of a working directory ($(mode_owner "$tmp"))" \
  test "$(mode_owner "$tmp")" = "700 root root" -a -z "$(getfacl -s -p "$tmp")"
rm -rf /var/lib/quellrec/c /var/lib/quellrec/d /var/lib/quellrec/e
# A destination on a file system without ACLs, as a FAT stick is: the helper says so and
# goes on, and the package installs.
install -d -o quellrec -g quellrec -m 0700 /var/lib/quellrec/f /var/lib/quellrec/f/data
truncate -s 40M "$tmp/fat.img" && mkfs.vfat "$tmp/fat.img" >/dev/null 2>&1
if fusefat -o rw+ "$tmp/fat.img" /var/lib/quellrec/f/data >/dev/null 2>&1 &&
  [ "$(stat -f -c %T /var/lib/quellrec/f/data)" = fuseblk ]; then
  if "$helper" /var/lib/quellrec/f >"$tmp/out" 2>&1; then
    expect "the helper did not say that the destination keeps no ACLs: $(cat "$tmp/out")" \
      grep -q "keeps no ACLs" "$tmp/out"
  else
    fail "the helper failed on a destination without ACLs: $(cat "$tmp/out")"
  fi
  umount /var/lib/quellrec/f/data
else
  echo "maintainer scripts: a destination without ACLs not checked (fusefat cannot mount here)"
fi
rm -rf /var/lib/quellrec/f

# The node exporter installed afterwards: its package ships the directory (root's, 0755),
# and dpkg runs the trigger.
install -d -m 0755 "$collector"
expect "quellrec-metrics may write $collector before the trigger" metrics_may_not_write
script postinst triggered "$collector"
expect "after the trigger quellrec-metrics may not write $collector: $(acl "$collector")" \
  metrics_may_write
expect "the trigger changed $collector's owner or mode ($(mode_owner "$collector"))" \
  test "$(mode_owner "$collector")" = "775 root root"

if [ -n "$standins" ] && [ "$(dpkg-deb -f "$standins" Architecture)" = "$(dpkg --print-architecture)" ]; then
  # The logger as its unit runs it, with the demo's instruments that stop after two
  # measurements, then who may read what.
  dpkg-deb -x "$standins" / && ldconfig
  install -D -m 0644 "$here/two-measurements.json" /etc/quellrec-check/scenario.json
  lsf build "$description" -o "$tmp/standalone.lsf" >/dev/null || fail "lsf build failed"
  install -o quellrec -g quellrec -m 0640 "$tmp/standalone.lsf" /var/lib/quellrec/standalone.lsf
  if "$here/run_unit.sh" quellrec.service LUMVEX_HW_SIM=/etc/quellrec-check/scenario.json \
    >"$tmp/run" 2>&1; then
    stored=$(find /var/lib/quellrec/data -name '*_10001.lsf' | wc -l)
    expect "the logger stored $stored files, not 2" test "$stored" -eq 2
    QUELLREC_THROWAWAY_ROOT=1 "$here/check_access.sh" || fail "who may read what: see above"
  else
    fail "the logger failed as its unit runs it: $(cat "$tmp/run")"
  fi
  rm -f /var/lib/quellrec/standalone.lsf /var/lib/quellrec/data/*.lsf
  : >/var/lib/quellrec/statuslog.txt
fi

# An upgrade finds everything in place and keeps it.
echo settings >/var/lib/quellrec/standalone.lsf
echo measurement >/var/lib/quellrec/data/m.lsf
install_package configure 0.0.9
expect "an upgrade made a second user" test "$(getent passwd | grep -c '^quellrec:')" -eq 1
expect "an upgrade made a second metrics user" \
  test "$(getent passwd | grep -c '^quellrec-metrics:')" -eq 1
expect "an upgrade made a second readers' group" \
  test "$(getent group | grep -c '^quellrec-readers:')" -eq 1

# Removing and purging keep the settings, the measurements and the users; the metrics
# file and the metrics user's access to the node exporter's directory go.
echo 'quellrec_measurement_files{ring="data"} 1' >"$collector/quellrec.prom"
echo 'apt_upgrades_pending 0' >"$collector/apt.prom"
remove_package
expect "removing lost the settings file" test -f /var/lib/quellrec/standalone.lsf
expect "removing lost a measurement" test -f /var/lib/quellrec/data/m.lsf
expect "removing left the metrics file" test ! -e "$collector/quellrec.prom"
expect "removing deleted another collector's file" test -f "$collector/apt.prom"
expect "removing left quellrec-metrics its access to $collector" metrics_may_not_write
script postrm purge
expect "purging lost the settings file" test -f /var/lib/quellrec/standalone.lsf
expect "purging lost a measurement" test -f /var/lib/quellrec/data/m.lsf
expect "purging removed the user" getent passwd quellrec >/dev/null
expect "purging removed the metrics user" getent passwd quellrec-metrics >/dev/null
expect "purging removed the readers' group" getent group quellrec-readers >/dev/null
expect "purging left the unit enabled" test ! -e "$wants"
expect "purging left the unit masked" test ! -e /etc/systemd/system/quellrec.service
expect "purging left the metrics timer enabled" test ! -e "$timer_wants"
expect "purging left the metrics timer masked" test ! -e /etc/systemd/system/quellrec-metrics.timer

# A reinstallation over what the first one left: the status record stays. Then purging
# with nothing left to keep: the empty status file and the empty directories go.
echo '{"LMID":"1050076","STATUS":"INFO","TEXT":"Measuring"}' >/var/lib/quellrec/statuslog.txt
install_package configure
expect "the reinstallation emptied the status file" test -s /var/lib/quellrec/statuslog.txt
expect "the reinstallation left quellrec-metrics without access to $collector" metrics_may_write
rm /var/lib/quellrec/standalone.lsf /var/lib/quellrec/data/m.lsf
: >/var/lib/quellrec/statuslog.txt
remove_package
script postrm purge
expect "purging left the empty /var/lib/quellrec" test ! -e /var/lib/quellrec

[ $failures -eq 0 ] && echo "maintainer scripts: install, upgrade, remove, purge checked"
[ $failures -eq 0 ]
