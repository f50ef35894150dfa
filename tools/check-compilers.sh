#!/usr/bin/env bash
# Builds the package with clang++ and with g++ at -Wall -Wextra -Wpedantic
# -Wshadow, warnings as errors, and runs the test suite on each build.
#   bash tools/check-compilers.sh [clang++|g++ ...]
set -euo pipefail
cd "$(dirname "$0")/.."
compilers=("$@")
[ ${#compilers[@]} -gt 0 ] || compilers=(clang++ g++)
if ! command -v clang++ >/dev/null && printf '%s\n' "${compilers[@]}" | grep -qx clang++; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for cxx in "${compilers[@]}"; do
  mkdir -p "$work/$cxx/lib"
  cat >"$work/$cxx/Makevars" <<MAKEVARS
CXX17 = $cxx
CXX17FLAGS = -O2 -Wall -Wextra -Wpedantic -Wshadow -Werror
MAKEVARS
  R_MAKEVARS_USER="$work/$cxx/Makevars" R CMD INSTALL --preclean -l "$work/$cxx/lib" . \
    >"$work/$cxx/install.log" 2>&1 || { cat "$work/$cxx/install.log"; exit 1; }
  rm -f src/*.o src/*.so
  grep -q -- "^$cxx .*-Werror" "$work/$cxx/install.log" || { echo "the package was not built with $cxx -Werror"; exit 1; }
  echo "$($cxx --version | head -n 1): built with no warning"
  R_LIBS="$work/$cxx/lib" Rscript tools/run-tests.R >"$work/$cxx/tests.log" 2>&1 ||
    { cat "$work/$cxx/tests.log"; exit 1; }
  echo "  tests on that build: $(tail -n 1 "$work/$cxx/tests.log")"
done
