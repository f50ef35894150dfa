#!/usr/bin/env bash
# Builds the package, runs R CMD check --as-cran and runs the test suite on
# the R of Debian trixie (R 4.5), or of the suite that TAVROLIN_SUITE names
# (sid has R 4.6), in a chroot that this script makes with debootstrap and
# removes again. Only /proc is mounted into it, and it is
# unmounted on every way out. The check runs offline: any ERROR or WARNING
# fails, and so does any NOTE but routine registration and the ones that
# only the missing network causes.
#   bash tools/check-r-release.sh        (as root; needs about 1.5 GB of disk)
#   TAVROLIN_SUITE=sid bash tools/check-r-release.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
suite=${TAVROLIN_SUITE:-trixie}

[ "$(id -u)" -eq 0 ] || { echo "check-r-release.sh must run as root (debootstrap, chroot)"; exit 1; }
if ! command -v debootstrap >/dev/null; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
fi

# The Debian mirror this machine's apt already uses.
mirror=$(sed -n 's/^URIs: *\([^ ]*\/debian\)\/\{0,1\}$/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $2 ~ /\/debian\/?$/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null || true)
[ -n "$mirror" ] || { echo "no Debian mirror found in the apt sources of this machine"; exit 1; }

target=$(mktemp -d /var/tmp/tavrolin-$suite.XXXXXX)
mounted() { findmnt -rn -o TARGET | awk -v t="$target/" 'index($0, t) == 1'; }
cleanup() {
  # Whatever is mounted under the chroot (the /proc mounted here, or one
  # that an interrupted debootstrap left) is unmounted, deepest first; the
  # chroot is removed only when nothing is mounted under it any more.
  mounted | sort -r | while read -r m; do
    umount "$m" || umount -l "$m" || true
  done
  if [ -n "$(mounted)" ]; then
    echo "left $target in place: something is still mounted under it"
  else
    rm -rf "$target"
  fi
}
trap cleanup EXIT
# An interrupted run still leaves through the exit trap.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
# The tests interrupt sorts with SIGINT, which R 4.5, unlike R 4.2, leaves
# ignored when it starts with it ignored, as every command does that a
# non-interactive shell starts in the background: the chroot's commands
# start with it at its default, however this script was started.
in_root() {
  chroot "$target" /usr/bin/env -i --default-signal=INT HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 "$@"
}

echo "debootstrap $suite"
debootstrap --variant=minbase "$suite" "$target" "$mirror" >"$target.debootstrap.log" 2>&1 ||
  { tail -n 30 "$target.debootstrap.log"; rm -f "$target.debootstrap.log"; exit 1; }
rm -f "$target.debootstrap.log"
mount -t proc proc "$target/proc"
cp /etc/resolv.conf "$target/etc/resolv.conf"
echo "installing R"
# A mirror may serve a snapshot of sid whose Release file is past its
# Valid-Until date; for sid alone that date is not enforced. The signature of
# the Release file is checked as always.
fresh=()
[ "$suite" = sid ] && fresh=(-o Acquire::Check-Valid-Until=false)
in_root apt-get "${fresh[@]}" update -qq
# The Suggests, so that the check has nothing to note about them and builds
# and checks the vignette (knitr, markdown); tidy for the check of the HTML
# help, and pandoc for that of NEWS.md.
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  r-base-dev r-cran-testthat r-cran-bench r-cran-data.table r-cran-bit64 r-cran-knitr \
  r-cran-markdown tidy qpdf pandoc >/dev/null
in_root R --version | head -n 1

# The package as committed, without anything built in this tree.
mkdir -p "$target/build/tavrolin"
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$target/build/tavrolin"
cp tools/check-log.sh "$target/build/"

echo "R CMD build and R CMD check --as-cran"
status=0
in_root sh -c 'cd /build && R CMD build --no-manual tavrolin >build.log 2>&1 &&
  _R_CHECK_CRAN_INCOMING_REMOTE_=false _R_CHECK_SYSTEM_CLOCK_=0 _R_CHECK_FORCE_SUGGESTS_=false \
  R CMD check --as-cran --no-manual tavrolin_*.tar.gz >check.log 2>&1' || status=$?
if [ "$status" -ne 0 ]; then
  cat "$target/build/build.log" "$target/build/check.log" \
    "$target/build/tavrolin.Rcheck/00install.out" 2>/dev/null || true
  exit "$status"
fi
grep -E '(NOTE|WARNING|ERROR)$|^Status' "$target/build/check.log" || true
bash tools/check-log.sh "$target/build/tavrolin.Rcheck/00check.log"

echo "tests"
in_root sh -c 'cd /build && R CMD INSTALL tavrolin_*.tar.gz >install.log 2>&1' ||
  { cat "$target/build/install.log"; exit 1; }
in_root sh -c 'cd /build/tavrolin && Rscript tools/run-tests.R' >"$target/build/tests.log" 2>&1 ||
  { cat "$target/build/tests.log"; exit 1; }
tail -n 1 "$target/build/tests.log"
