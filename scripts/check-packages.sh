#!/usr/bin/env bash
# Checks the Debian packages that scripts/package.sh made in DIRECTORY (default
# build-deb/): their file lists and control fields, the maintainer scripts and who
# may read what (deploy/check_maintainer_scripts.sh), lintian (errors and warnings
# fail; overrides carry their reasons in the packages), the units of
# deploy/README.md's recipes against the packaged ones (deploy/check_recipes.sh),
# and the packaged programs, unpacked with dpkg-deb -x, building a settings file and
# measuring the simulated instruments. Exits non-zero when anything is wrong.
# For another architecture set DEB_HOST_ARCH (arm64) and QUELLREC_PACKAGE_RUNNER
# (the emulator that runs its programs, e.g. qemu-aarch64).
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
root=$PWD
dir=${1:-build-deb}
failures=0
fail() { echo "check-packages: $*"; failures=$((failures + 1)); }

version=$(sed -n 's/^project(quellrec VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=${DEB_HOST_ARCH:-$(dpkg --print-architecture)}
multiarch=$(dpkg-architecture -a "$arch" -q DEB_HOST_MULTIARCH 2>/dev/null)
read -r -a runner <<<"${QUELLREC_PACKAGE_RUNNER:-}"
logger="$dir/quellrec_${version}_${arch}.deb"
standins="$dir/quellrec-standins_${version}_${arch}.deb"
for deb in "$logger" "$standins"; do
  [ -f "$deb" ] || { fail "missing $deb"; exit 1; }
done

# Every file of a package, and nothing else: the stand-ins must never come with
# the logger.
files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sort; }
expect_files() {
  local deb=$1; shift
  local expected
  expected=$(printf '%s\n' "$@" | sort)
  if [ "$(files "$deb")" != "$expected" ]; then
    fail "$(basename "$deb") holds other files than expected:"
    diff <(echo "$expected") <(files "$deb") | sed 's/^/  /'
  fi
}
# The guides and examples that come from the source tree, by their names there.
docs() { # package directory, file names
  local to=$1
  shift
  printf "./usr/share/doc/$to/%s\n" "$@"
}
mapfile -t lsf_pictures < <(cd tools/lsf && find docs -type f | sort)
mapfile -t scenarios < <(cd hwsim && find examples -type f | sort)
mapfile -t logger_docs < <(docs quellrec README.md; docs quellrec/lsf README.md "${lsf_pictures[@]}")
mapfile -t standins_docs < <(docs quellrec-standins README.md "${scenarios[@]}")
# lsf's HDF5 export is in the native build only (Debian's libhdf5-dev is not multi-arch),
# as a module that lsf loads for it.
native=0
[ "$arch" = "$(dpkg --print-architecture)" ] && native=1
logger_modules=()
[ $native -eq 1 ] && logger_modules+=("./usr/lib/$multiarch/quellrec/lsf-hdf5.so")
expect_files "$logger" ./usr/bin/quellrec ./usr/bin/lsf "${logger_modules[@]}" \
  ./usr/lib/systemd/system/quellrec.service ./usr/lib/systemd/system/quellrec@.service \
  ./usr/lib/systemd/system/quellrec-metrics.service ./usr/lib/systemd/system/quellrec-metrics.timer \
  ./usr/libexec/quellrec/make-working-directory ./usr/lib/udev/rules.d/60-quellrec-leds.rules \
  "${logger_docs[@]}" ./usr/share/doc/quellrec/changelog.gz ./usr/share/doc/quellrec/copyright \
  ./usr/share/doc/quellrec/examples/60-quellrec-instrument.rules.in \
  ./usr/share/doc/quellrec/examples/quellrec-alerts.rules.yml \
  ./usr/share/man/man1/lsf.1.gz ./usr/share/man/man8/quellrec.8.gz
expect_files "$standins" "./usr/lib/$multiarch/liblumvex-hw.so" \
  "./usr/lib/$multiarch/liblumvex-core.so" ./usr/share/doc/quellrec-standins/changelog.gz \
  ./usr/share/doc/quellrec-standins/copyright "${standins_docs[@]}" \
  ./usr/share/lintian/overrides/quellrec-standins

# Control fields.
field() { dpkg-deb -f "$1" "$2"; }
expect_field() {
  local actual
  actual=$(field "$1" "$2")
  [ "$actual" = "$3" ] || fail "$(basename "$1"): $2 is '$actual', not '$3'"
}
for deb in "$logger" "$standins"; do
  expect_field "$deb" Version "$version"
  expect_field "$deb" Architecture "$arch"
  [ -n "$(field "$deb" Maintainer)" ] || fail "$(basename "$deb") has no Maintainer"
done
expect_field "$logger" Package quellrec
expect_field "$standins" Package quellrec-standins
# The logger's libraries, as dpkg-shlibdeps found them, adduser and acl for postinst,
# and the maker's two libraries by the names that the stand-ins provide.
depends=$(field "$logger" Depends)
libraries=(adduser acl liblumvex-hw liblumvex-core libc6 libstdc++6 libudev1 libsystemd0 libfmt9
  libboost-program-options1.74.0)
[ $native -eq 1 ] && libraries+=(libhdf5-103-1)
for package in "${libraries[@]}"; do
  [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] ||
    fail "quellrec does not depend on $package: $depends"
done
# The maker's libraries by name only, never the stand-ins' package itself.
[[ "$depends" != *quellrec* ]] || fail "quellrec depends on '$depends'"
[[ "$(field "$standins" Depends)" == *libc6* ]] || fail "quellrec-standins lacks its dependencies"
expect_field "$standins" Provides "liblumvex-hw, liblumvex-core"
expect_field "$logger" Suggests prometheus-node-exporter
# The trigger that gives the metrics user the node exporter's directory, when that comes.
dpkg-deb --ctrl-tarfile "$logger" | tar -xOf - ./triggers | grep -qx \
  'interest-noawait /var/lib/prometheus/node-exporter' || fail "quellrec lacks its trigger"

# The maintainer scripts' syntax, set -e and the ldconfig trigger are lintian's
# to check; what they do is checked by running them.
deploy/check_maintainer_scripts.sh "$logger" "$standins" "$root/examples/demo.json" ||
  fail "the maintainer scripts failed their check"

echo "lintian:"
lintian --fail-on error,warning --display-info "$logger" "$standins" 2>&1 |
  grep -v 'running with root privileges'
[ "${PIPESTATUS[0]}" -eq 0 ] || fail "lintian found errors or warnings"

# The packaged programs from an unpacked tree: the libraries through
# LD_LIBRARY_PATH, as the loader finds them under /usr on a host.
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$logger" "$tree/root"
dpkg-deb -x "$standins" "$tree/root"
unit="$tree/root/usr/lib/systemd/system/quellrec.service"
grep -qx 'ExecStart=/usr/bin/quellrec --tmpfile /run/quellrec/tmp.lsf' "$unit" ||
  fail "the packaged unit does not start /usr/bin/quellrec: $(grep ExecStart "$unit")"
grep -qx 'User=quellrec' "$unit" || fail "the packaged unit does not run as quellrec"
grep -qx 'ExecStart=/usr/bin/lsf metrics /var/lib/quellrec/data --status /var/lib/quellrec/statuslog.txt -o /var/lib/prometheus/node-exporter/quellrec.prom' \
  "$tree/root/usr/lib/systemd/system/quellrec-metrics.service" ||
  fail "the packaged metrics unit does not run /usr/bin/lsf metrics for the node exporter"
deploy/check_recipes.sh "$tree/root" deploy/README.md || fail "deploy/README.md's units failed"
export LD_LIBRARY_PATH="$tree/root/usr/lib/$multiarch"
run="$tree/run"
mkdir -p "$run/data"
"${runner[@]}" "$tree/root/usr/bin/lsf" build "$root/examples/demo.json" -o "$run/standalone.lsf" >/dev/null ||
  fail "the packaged lsf cannot build the demo settings file"
# The demo's instruments; an interrupt during the third start ends the run after two
# stored measurements.
(cd "$run" && LUMVEX_HW_SIM="$root/deploy/two-measurements.json" timeout 60 "${runner[@]}" "$tree/root/usr/bin/quellrec" \
  >"$tree/out.txt" 2>&1)
status=$?
stored=$(find "$run/data" -name '*_10001.lsf' | wc -l)
if [ $status -ne 0 ] || [ "$stored" -ne 2 ]; then
  fail "the packaged quellrec ended with $status after storing $stored files: $(cat "$tree/out.txt")"
fi
"${runner[@]}" "$tree/root/usr/bin/lsf" dump "$(find "$run/data" -name '*.lsf' | sort | head -1)" >/dev/null ||
  fail "the packaged lsf cannot read a stored measurement"
if [ $native -eq 1 ]; then
  "${runner[@]}" "$tree/root/usr/bin/lsf" export --hdf5 "$run/stored.h5" "$run/data" >/dev/null ||
    fail "the packaged lsf cannot export to HDF5 through its module"
fi

if [ $failures -eq 0 ]; then
  echo "packages: $(basename "$logger") $(basename "$standins") checked"
fi
[ $failures -eq 0 ]
