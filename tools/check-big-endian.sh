#!/usr/bin/env bash
# Builds the module's sorts and searches for s390x, which is big-endian, with
# Debian's cross compiler, and runs them under qemu against the reference in
# tools/big-endian/main.cpp (a stand-in for the few R functions they call is
# in tools/big-endian/mini_r.cpp). Fails unless every case agrees.
#   bash tools/check-big-endian.sh
# Extra compiler flags may come in CXXFLAGS, e.g. to show that forcing the
# little-endian branch makes cases fail:
#   CXXFLAGS='-U__BYTE_ORDER__ -D__BYTE_ORDER__=__ORDER_LITTLE_ENDIAN__' bash tools/check-big-endian.sh
set -euo pipefail
cd "$(dirname "$0")/.."
cxx=s390x-linux-gnu-g++
need=()
command -v "$cxx" >/dev/null || need+=(g++-s390x-linux-gnu)
command -v qemu-s390x-static >/dev/null || need+=(qemu-user-static)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Static, so that qemu needs no s390x libraries. The headers are this
# machine's, whose Rconfig.h is a little-endian R's: WORDS_BIGENDIAN is
# defined here as R's configure defines it on s390x.
"$cxx" -std=gnu++17 -O2 -Wall -DNDEBUG -DWORDS_BIGENDIAN -I"$(R RHOME)/include" -I/usr/share/R/include ${CXXFLAGS:-} \
  -static tools/big-endian/main.cpp tools/big-endian/mini_r.cpp src/*.cpp -o "$work/run"
echo "built for $("$cxx" -dumpmachine); running under qemu"
qemu-s390x-static "$work/run" | tail -n 21
