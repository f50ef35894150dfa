#!/usr/bin/env bash
# Fails unless the module exports exactly the eight entry points.
set -euo pipefail
so=${1:?usage: check-exports.sh path/to/tavrolin.so}
expected=$(sort "$(dirname "$0")/exports.txt")
# Defined dynamic symbols that are code or data, names only.
actual=$(nm -D --defined-only "$so" | awk '$2 ~ /^[TtDdBbRrVvWwi]$/ {print $3}' | sort)
if [ "$actual" != "$expected" ]; then
  echo "the module's exports differ from the eight entry points:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "exports: the eight entry points and nothing else"
