#!/usr/bin/env bash
# Builds the module as R's Windows toolchain (Rtools: MinGW-w64 gcc) would,
# with Debian's MinGW-w64 cross compiler, links the DLL the way R's Windows
# link step does, and fails unless its export table holds exactly the eight
# entry points. Hidden visibility does nothing for a DLL: R's link step
# exports what src/tavrolin-win.def lists or, without that file, every global
# symbol of the objects.
#   bash tools/check-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
cross=x86_64-w64-mingw32
cxx=$cross-g++-posix
if ! command -v "$cxx" >/dev/null; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq g++-mingw-w64-x86-64-posix >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Compile as Rtools does for a package (its default flags, the C++ standard
# and the flags that src/Makevars asks for), against R's headers.
std=$(sed -n 's/^CXX_STD *= *CXX\([0-9]*\)$/\1/p' src/Makevars)
flags="-std=gnu++${std:-17} -O2 -Wall -mfpmath=sse -msse2 -mstackrealign -DNDEBUG -I$(R RHOME)/include -I/usr/share/R/include"
for f in src/*.cpp; do
  "$cxx" $flags -c "$f" -o "$work/$(basename "${f%.cpp}").o"
done

# R.dll is not here, so the DLL links against an import library that lists
# the symbols of R's own library that the objects use (data, as R's headers
# declare them, through __imp_ references).
libR=$(R RHOME)/lib/libR.so
nm -D --defined-only "$libR" | awk '{print $3}' | sort -u >"$work/r-api.txt"
{
  echo "LIBRARY R.dll"
  echo "EXPORTS"
  $cross-nm -u "$work"/*.o | awk '$1 == "U" {print $2}' | sort -u | while read -r s; do
    name=${s#__imp_}
    grep -qx -- "$name" "$work/r-api.txt" || continue
    if [ "$name" != "$s" ]; then echo " $name DATA"; else echo " $name"; fi
  done
} | awk '!seen[$0]++' >"$work/R.def"
$cross-dlltool -d "$work/R.def" -l "$work/libR.dll.a" -D R.dll

# R's link step: the package's -win.def when there is one; otherwise an
# EXPORTS list made from every global code and data symbol of the objects.
def=src/tavrolin-win.def
if [ ! -f "$def" ]; then
  echo "no $def: exporting every global symbol, as R's link step then does"
  def=$work/tmp.def
  { echo "EXPORTS"; $cross-nm "$work"/*.o | sed -n 's/^.* [BCDRT] / /p'; } >"$def"
fi
"$cxx" -shared -s -static-libgcc -static-libstdc++ -o "$work/tavrolin.dll" "$def" "$work"/*.o \
  -L"$work" -lR.dll

# The names in the DLL's export table.
actual=$($cross-objdump -p "$work/tavrolin.dll" |
  awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && /^\t\[ *[0-9]+\]/ { print $NF; next } on { on = 0 }' |
  sort)
expected=$(sort tools/exports.txt)
if [ "$actual" != "$expected" ]; then
  echo "the Windows DLL's exports differ from the eight entry points ($(echo "$actual" | grep -c .) exported):"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "Windows DLL ($("$cxx" -dumpfullversion) cross): exports the eight entry points and nothing else"
