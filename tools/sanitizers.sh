#!/usr/bin/env bash
# Runs the test suite with the module built with AddressSanitizer and
# UndefinedBehaviorSanitizer. R itself is the ordinary build; the sanitizer
# runtime is preloaded, and leak detection is off because R keeps memory for
# its own reasons until it exits. Any sanitizer report fails the run. Then
# the tests of the scratch that long sorts and matchings take from the
# process heap, which interrupt them many times, run again under
# LeakSanitizer: any leak whose stack passes through the module fails the
# run.
#   bash tools/sanitizers.sh
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lib" "$work/reports" "$work/leaks"
export TAVROLIN_UNDER_SANITIZERS=1

flags="-g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all"
cat >"$work/Makevars" <<MAKEVARS
CXX17FLAGS = $flags
LDFLAGS = -fsanitize=address,undefined
MAKEVARS
# The sanitized module cannot be loaded into an R without the runtime
# preloaded, so the install does not test-load it.
R_MAKEVARS_USER="$work/Makevars" R CMD INSTALL --preclean --no-test-load -l "$work/lib" . \
  >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
grep -q -- "-fsanitize=address" "$work/install.log" || { echo "the module was not built with the sanitizers"; exit 1; }
# Leave no objects behind for an ordinary build in this tree.
rm -f src/*.o src/*.so

runtime="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libubsan.so)"
status=0
LD_PRELOAD="$runtime" \
ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:log_path=$work/reports/asan" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$work/reports/ubsan" \
R_LIBS="$work/lib" Rscript tools/run-tests.R "$@" || status=$?

if compgen -G "$work/reports/*" >/dev/null; then
  echo "sanitizer reports:"
  cat "$work/reports"/*
  exit 1
fi
[ "$status" -eq 0 ] || { echo "the tests failed under the sanitizers"; exit "$status"; }
echo "sanitizers: no report"

# Programs that R starts inherit the preloaded runtime, and some of them
# (sed, say) lose memory of their own: only the module's leaks count.
status=0
LD_PRELOAD="$runtime" \
ASAN_OPTIONS="detect_leaks=1:log_path=$work/leaks/lsan" LSAN_OPTIONS="exitcode=0" \
R_LIBS="$work/lib" Rscript tools/run-tests.R scratch || status=$?
[ "$status" -eq 0 ] || { echo "the scratch tests failed under LeakSanitizer"; exit "$status"; }
module='tavrolin|scratch\.cpp|order[a-z_]*\.cpp|records\.cpp|match[a-z_]*\.cpp'
if compgen -G "$work/leaks/*" >/dev/null && grep -lE "$module" "$work/leaks"/* >/dev/null; then
  echo "LeakSanitizer found memory that the module lost:"
  grep -lE "$module" "$work/leaks"/* | xargs cat
  exit 1
fi
echo "LeakSanitizer: interrupted sorts and matchings lost no memory"
