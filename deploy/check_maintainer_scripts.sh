#!/usr/bin/env bash
# Installs, removes and purges the quellrec package DEB the way dpkg runs its
# maintainer scripts, inside a mount namespace whose /etc, /usr and /var are
# overlays that vanish afterwards, so the machine itself does not change.
# Checks the system user and group, the working directory, the unit's enabling,
# and that removing and purging keep the settings file and the measurements.
# Needs root; says so and exits 0 without it.
# usage: check_maintainer_scripts.sh DEB
set -uo pipefail
deb=$(realpath "$1")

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

# A first installation.
install_package configure
IFS=: read -r _ _ uid gid _ home shell < <(getent passwd quellrec)
expect "no system user quellrec" test -n "${uid:-}"
expect "quellrec is no system user (uid ${uid:-none})" test "${uid:-1000}" -lt 1000
expect "quellrec's group is not quellrec" test "$(getent group "${gid:-x}" | cut -d: -f1)" = quellrec
expect "quellrec's home is $home" test "$home" = /var/lib/quellrec
expect "quellrec can log in ($shell)" test "$shell" = /usr/sbin/nologin
expect "/var/lib/quellrec is '$(mode_owner /var/lib/quellrec)'" \
  test "$(mode_owner /var/lib/quellrec)" = "770 quellrec quellrec"
expect "/var/lib/quellrec/data is '$(mode_owner /var/lib/quellrec/data)'" \
  test "$(mode_owner /var/lib/quellrec/data)" = "2770 quellrec quellrec"
expect "the unit is not enabled" test -L "$wants"

# An upgrade finds everything in place and keeps it.
echo settings >/var/lib/quellrec/standalone.lsf
echo measurement >/var/lib/quellrec/data/m.lsf
install_package configure 0.0.9
expect "an upgrade made a second user" test "$(getent passwd | grep -c '^quellrec:')" -eq 1

# Removing and purging keep the settings, the measurements and the user.
remove_package
expect "removing lost the settings file" test -f /var/lib/quellrec/standalone.lsf
expect "removing lost a measurement" test -f /var/lib/quellrec/data/m.lsf
script postrm purge
expect "purging lost the settings file" test -f /var/lib/quellrec/standalone.lsf
expect "purging lost a measurement" test -f /var/lib/quellrec/data/m.lsf
expect "purging removed the user" getent passwd quellrec >/dev/null
expect "purging left the unit enabled" test ! -e "$wants"
expect "purging left the unit masked" test ! -e /etc/systemd/system/quellrec.service

# A reinstallation, then purging with nothing left to keep: the empty
# directories go.
install_package configure
rm /var/lib/quellrec/standalone.lsf /var/lib/quellrec/data/m.lsf
remove_package
script postrm purge
expect "purging left the empty /var/lib/quellrec" test ! -e /var/lib/quellrec

[ $failures -eq 0 ] && echo "maintainer scripts: install, upgrade, remove, purge checked"
[ $failures -eq 0 ]
