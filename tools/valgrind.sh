#!/usr/bin/env bash
# Runs the test suite under valgrind's memcheck and fails on any invalid read,
# invalid write or use of an uninitialised value whose stack passes through
# the module. R's own code is not judged here.
#   bash tools/valgrind.sh [test file filter]
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lib" "$work/logs"

# Built with debug information so that reports name the source lines.
cat >"$work/Makevars" <<'MAKEVARS'
CXX17FLAGS = -g -O1
MAKEVARS
R_MAKEVARS_USER="$work/Makevars" R CMD INSTALL --preclean -l "$work/lib" . \
  >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
rm -f src/*.o src/*.so

# The script is read whole by source(): R reading it from a file while the
# tests fork children under valgrind has been seen to re-read part of it.
# The tests that interrupt long sorts many times would take many minutes
# here; the sanitizers' run checks those for leaks.
export TAVROLIN_UNDER_VALGRIND=1
status=0
R_LIBS="$work/lib" \
  R -d "valgrind --tool=memcheck --log-file=$work/logs/vg.%p.log" --vanilla --no-echo \
  -e 'source("tools/run-tests.R")' --args "$@" || status=$?

# An error block starts with a line of text right after the pid marker and
# runs to the next marker line with nothing after it.
# A frame in the module shows its shared object, its namespace or one of its
# source files.
module='tavrolin\.so|tavrolin::|[(](args|lookup|match[a-z_]*|order[a-z_]*|records|scratch)\.cpp:|[(][a-z_]+\.h:'
found=$(awk -v module="$module" '
  FNR == 1 { block = ""; kind = "" }
  /^==[0-9]+== [A-Z]/ && kind == "" { kind = $0; block = $0 "\n"; next }
  kind != "" && /^==[0-9]+== *$/ {
    if (block ~ module && kind ~ /Invalid (read|write)|uninitialised|Invalid free|Mismatched|overlap/) print block
    kind = ""; block = ""; next
  }
  kind != "" { block = block $0 "\n" }
' "$work"/logs/vg.*.log)
if [ -n "$found" ]; then
  echo "valgrind found errors in the module:"
  echo "$found"
  exit 1
fi
[ "$status" -eq 0 ] || { echo "the tests failed under valgrind"; exit "$status"; }
awk '/ERROR SUMMARY/ { runs++; errors += $4 }
     END { printf "%d processes checked; %d errors reported in all, none in the module\n", runs, errors }' \
  "$work"/logs/vg.*.log
echo "valgrind: no invalid read, invalid write or uninitialised value in the module"
