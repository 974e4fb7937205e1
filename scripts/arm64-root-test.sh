#!/usr/bin/env bash
# Tests the arm64 Debian packages in DIRECTORY (default build-arm64-deb/, made by
# `scripts/package.sh arm64`) where they will run: in an arm64 Debian 12 root that
# mmdebstrap makes from Debian's archive (signatures checked against the Debian archive
# keyring), whose programs run through qemu-user-static and binfmt_misc. In that root:
# - apt refuses the logger without the libraries it needs, and names them;
# - apt installs the logger with the stand-ins;
# - the logger and a second one made as deploy/README.md tells (quellrec@b) run for a few
#   cycles as their units run them (deploy/run_unit.sh: the unit's user, working directory,
#   command line and environment; systemd is not process 1 there), and stop at SIGINT as
#   `systemctl stop` stops them;
# - the node exporter, installed afterwards, gets the metrics user's access through the
#   package's trigger; the metrics service runs where this lsf has the metrics command;
# - who may read what (deploy/check_access.sh);
# - the stick recipe's drop-in, with a directory in place of the stick's mount;
# - purging removes the programs and keeps the measurements.
# Needs root. Skips with a message, exiting 0, where a part is missing: no root, no
# mmdebstrap or qemu-user-static (scripts/install-cross-deps.sh installs them), no
# binfmt_misc, or no root made (no network to Debian's archive, mmdebstrap refused).
# QUELLREC_DEBIAN_MIRROR and QUELLREC_DEBIAN_SECURITY name other mirrors of the archive.
# usage: scripts/arm64-root-test.sh [DIRECTORY]
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
source=$PWD
dir=$(realpath "${1:-build-arm64-deb}")
skip() { echo "arm64 root test SKIPPED: $*"; exit 0; }

if [ "${QUELLREC_IN_NAMESPACE:-}" != 1 ]; then
  [ "$(id -u)" -eq 0 ] || skip "needs root"
  # The root's mounts go with the namespace, however the test ends.
  QUELLREC_IN_NAMESPACE=1 exec unshare --mount --propagation private "$0" "$@"
fi

version=$(sed -n 's/^project(quellrec VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
logger=$dir/quellrec_${version}_arm64.deb
standins=$dir/quellrec-standins_${version}_arm64.deb
for deb in "$logger" "$standins"; do
  [ -f "$deb" ] || { echo "arm64 root test: missing $deb (scripts/package.sh arm64)"; exit 1; }
done
interpreter=/usr/libexec/qemu-binfmt/aarch64-binfmt-P
binfmt_conf=/usr/lib/binfmt.d/qemu-aarch64.conf
for needed in /usr/bin/mmdebstrap "$interpreter" "$binfmt_conf" /usr/lib/systemd/systemd-binfmt; do
  [ -e "$needed" ] || skip "$needed is missing (scripts/install-cross-deps.sh installs it)"
done

started=$SECONDS
step() { echo; echo "==== arm64 root: $* ($((SECONDS - started)) s)"; }
failures=0
fail() { echo "arm64 root test: $*"; failures=$((failures + 1)); }

step "binfmt_misc"
# The registration is the kernel's, not the namespace's: it is taken back at the end when
# this test made it and no other run of it still needs it (each holds the lock shared).
binfmt=/proc/sys/fs/binfmt_misc
exec 9>/run/quellrec-arm64-root.lock
flock -s 9
registered=0
if [ ! -e "$binfmt/register" ]; then
  mount -t binfmt_misc binfmt_misc "$binfmt" || skip "binfmt_misc cannot be mounted"
fi
if [ ! -e "$binfmt/qemu-aarch64" ]; then
  /usr/lib/systemd/systemd-binfmt "$binfmt_conf" || skip "qemu-aarch64 cannot be registered"
  registered=1
fi
work=$(mktemp -d "${TMPDIR:-/var/tmp}/quellrec-arm64-root.XXXXXX")
root=$work/root
cleanup() {
  umount "$root/proc" 2>/dev/null
  rm -rf "$work"
  if [ $registered -eq 1 ] && flock -xn 9; then echo -1 >"$binfmt/qemu-aarch64"; fi
}
trap cleanup EXIT
grep -qx enabled "$binfmt/qemu-aarch64" || skip "the qemu-aarch64 entry of binfmt_misc is disabled"
echo "qemu-aarch64: $(sed -n 's/^interpreter //p' "$binfmt/qemu-aarch64")"

step "an arm64 Debian 12 root (mmdebstrap)"
mirror=${QUELLREC_DEBIAN_MIRROR:-http://deb.debian.org/debian}
security=${QUELLREC_DEBIAN_SECURITY:-http://deb.debian.org/debian-security}
# The package lists stay, so that apt in the root installs without an update.
if ! mmdebstrap --variant=apt --architectures=arm64 \
  --keyring=/usr/share/keyrings/debian-archive-keyring.gpg --skip=cleanup/apt/lists \
  bookworm "$root" "deb $mirror bookworm main" "deb $mirror bookworm-updates main" \
  "deb $security bookworm-security main" >"$work/mmdebstrap.log" 2>&1; then
  tail -5 "$work/mmdebstrap.log"
  skip "mmdebstrap made no root (no network to Debian's archive, or refused; above)"
fi
mount -t proc proc "$root/proc" || { fail "cannot mount /proc in the root"; exit 1; }
# Nothing starts services in the root; they are run by hand below.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d" && chmod 0755 "$root/usr/sbin/policy-rc.d"
root_environment=(PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive)
in_root() { chroot "$root" /usr/bin/env -i "${root_environment[@]}" "$@"; }
# In place of the calling (background) process, so that a signal to it reaches the program.
exec_in_root() { exec chroot "$root" /usr/bin/env -i "${root_environment[@]}" "$@"; }
[ "$(in_root uname -m)" = aarch64 ] || { fail "the root's programs do not run as aarch64"; exit 1; }
files=/tmp/quellrec
mkdir -p "$root$files"
cp "$logger" "$standins" deploy/run_unit.sh deploy/check_access.sh examples/demo.json \
  deploy/README.md "$root$files/"

step "apt without the libraries"
if in_root apt-get install -y -q --no-install-recommends "$files/$(basename "$logger")" \
  >"$work/apt.out" 2>&1; then
  fail "apt installed the logger without the hardware and file libraries"
fi
grep 'Depends:' "$work/apt.out" | sed 's/^ */  /'
for library in liblumvex-hw liblumvex-core; do
  grep -q "Depends: $library" "$work/apt.out" || fail "apt's refusal does not name $library: $(cat "$work/apt.out")"
done
in_root dpkg-query -W quellrec >/dev/null 2>&1 && fail "the refused logger is installed"

step "apt with the stand-ins"
if ! in_root apt-get install -y -q --no-install-recommends "$files/$(basename "$standins")" \
  "$files/$(basename "$logger")" >"$work/apt.out" 2>&1; then
  cat "$work/apt.out"
  fail "apt did not install the packages"
  exit 1
fi
grep -E '^(Setting up|Unpacking) ' "$work/apt.out" | sed 's/^/  /'

# A guide's shell block with the line matching PATTERN, run in the root as root (no sudo
# there) from DIRECTORY; the systemctl lines are written to DIRECTORY/systemctl.log, since
# systemd does not run there.
run_recipe() { # pattern, directory
  awk -v pattern="$1" '
    /^ *```sh *$/ { inside = 1; block = ""; found = 0; next }
    inside && /^ *```/ { inside = 0; if (found) { printf "%s", block; exit } next }
    inside { block = block $0 "\n"; if (index($0, pattern)) found = 1 }
  ' deploy/README.md >"$root$2/recipe.sh"
  [ -s "$root$2/recipe.sh" ] || { fail "deploy/README.md has no recipe with '$1'"; return 1; }
  in_root sh -c "cd '$2' && sudo() { \"\$@\"; } && systemctl() { echo \"\$*\" >>systemctl.log; } &&
    set -e && . ./recipe.sh" || { fail "the recipe with '$1' failed: $(cat "$root$2/recipe.sh")"; return 1; }
}

step "the settings files and a second logger (deploy/README.md)"
in_root lsf build "$files/demo.json" -o "$files/standalone.lsf" >/dev/null || fail "lsf build failed"
cp "$root$files/standalone.lsf" "$root$files/standalone-b.lsf"
run_recipe "standalone.lsf /var/lib/quellrec/" "$files"
run_recipe "quellrec@b" "$files"
grep -qx "enable --now quellrec@b" "$root$files/systemctl.log" ||
  fail "the second logger's recipe enables no quellrec@b: $(cat "$root$files/systemctl.log")"

# Runs SERVICEs as their units run them, the built-in instruments measuring, until each
# destination holds at least COUNT files, then stops them with SIGINT.
run_loggers() { # count, service destination...
  local count=$1 pids=() destinations=() units=() i
  shift
  while [ $# -gt 0 ]; do
    units+=("$1") destinations+=("$2")
    exec_in_root bash "$files/run_unit.sh" "$1" >"$work/$1.out" 2>&1 &
    pids+=($!)
    shift 2
  done
  local deadline=$((SECONDS + 180))
  for i in "${!units[@]}"; do
    until [ "$(find "$root${destinations[i]}" -name '*_10001.lsf' 2>/dev/null | wc -l)" -ge "$count" ]; do
      if [ $SECONDS -ge $deadline ] || ! kill -0 "${pids[i]}" 2>/dev/null; then
        fail "${units[i]} stored fewer than $count files: $(cat "$work/${units[i]}.out")"
        break
      fi
      sleep 0.5
    done
  done
  for i in "${!units[@]}"; do kill -INT "${pids[i]}" 2>/dev/null; done
  for i in "${!units[@]}"; do
    wait "${pids[i]}"
    local status=$?
    [ $status -eq 0 ] || fail "${units[i]} ended with $status after SIGINT: $(cat "$work/${units[i]}.out")"
    echo "${units[i]}: $(find "$root${destinations[i]}" -name '*_10001.lsf' | wc -l) files stored," \
      "exit status $status"
  done
}

step "the loggers as their units run them"
run_loggers 3 quellrec.service /var/lib/quellrec/data quellrec@b.service /var/lib/quellrec/b/data
for status in /var/lib/quellrec/statuslog.txt /var/lib/quellrec/b/statuslog.txt; do
  grep -qx '{"LMID":"1050076","STATUS":"INFO","TEXT":"Measuring"}' "$root$status" ||
    fail "$status holds $(cat "$root$status")"
done
stored=$(find "$root/var/lib/quellrec/data" -name '*.lsf' | sort | tail -1)
in_root lsf dump "${stored#"$root"}" >/dev/null || fail "lsf cannot read ${stored#"$root"}"

step "the node exporter, then the metrics"
collector=/var/lib/prometheus/node-exporter
if in_root apt-get install -y -q --no-install-recommends prometheus-node-exporter >"$work/apt.out" 2>&1; then
  in_root getfacl -p "$collector" 2>/dev/null | grep -qx 'user:quellrec-metrics:rwx' ||
    fail "the trigger did not let quellrec-metrics write $collector: $(in_root getfacl -p "$collector")"
  if in_root lsf --help 2>&1 | grep -q 'lsf metrics'; then
    in_root bash "$files/run_unit.sh" quellrec-metrics.service >"$work/metrics.out" 2>&1 ||
      fail "the metrics service failed: $(cat "$work/metrics.out")"
    grep -q '^quellrec_measurement_files{' "$root$collector/quellrec.prom" ||
      fail "the metrics service wrote no measurement count"
  else
    echo "the metrics service not run: this lsf has no metrics command"
  fi
else
  tail -3 "$work/apt.out"
  fail "apt did not install prometheus-node-exporter"
fi

step "who may read what"
in_root env QUELLREC_THROWAWAY_ROOT=1 bash "$files/check_access.sh" || fail "who may read what: above"

step "the stick's drop-in (deploy/README.md), a directory in place of the stick"
dropin=/etc/systemd/system/quellrec.service.d/override.conf
mkdir -p "$(dirname "$root$dropin")"
awk -v marker="# $dropin" '
  /^ *```ini *$/ { inside = 1; first = 1; next }
  inside && /^ *```/ { inside = 0; if (found) exit; next }
  inside && first { first = 0; if ($0 ~ marker "$") { found = 1; indent = index($0, "#") - 1 }; next }
  inside && found { print substr($0, indent + 1) }
' deploy/README.md >"$root$dropin"
if [ -s "$root$dropin" ]; then
  # The mount's options give the stick's root to the service user.
  in_root install -d -o quellrec -g quellrec-readers -m 0750 /media/quellrec
  run_loggers 3 quellrec.service /media/quellrec/data
  rm -f "$root$dropin"
else
  fail "deploy/README.md has no drop-in $dropin"
fi

step "purge"
in_root apt-get purge -y -q quellrec quellrec-standins >"$work/apt.out" 2>&1 ||
  fail "apt purge failed: $(cat "$work/apt.out")"
for gone in /usr/bin/quellrec /usr/bin/lsf /usr/lib/systemd/system/quellrec.service \
  /usr/libexec/quellrec /usr/lib/aarch64-linux-gnu/liblumvex-hw.so "$collector/quellrec.prom"; do
  [ ! -e "$root$gone" ] || fail "purging left $gone"
done
for kept in /var/lib/quellrec/standalone.lsf /var/lib/quellrec/statuslog.txt \
  /var/lib/quellrec/b/standalone.lsf; do
  [ -f "$root$kept" ] || fail "purging removed $kept"
done
[ -n "$(find "$root/var/lib/quellrec/data" -name '*.lsf')" ] || fail "purging removed the measurements"
in_root getfacl -p "$collector" 2>/dev/null | grep -q quellrec-metrics &&
  fail "purging left quellrec-metrics its access to $collector"
in_root dpkg-query -W -f='${Status}\n' quellrec 2>/dev/null | grep -q installed &&
  fail "quellrec is still installed"

echo
echo "arm64 root test took $((SECONDS - started)) s"
if [ $failures -eq 0 ]; then echo "arm64 root test: all checks passed"; else echo "ARM64 ROOT TEST FAILED"; fi
[ $failures -eq 0 ]
