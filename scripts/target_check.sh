#!/bin/sh
# target_check.sh <build folder> [--each]
# Compiles the library and `updater` for the board, 32-bit big-endian
# PowerPC, with the project's warnings as errors: syntax only, nothing is
# linked, the dependencies' headers are this machine's. Without --each it
# compiles the units the build folder compiles (its unity units, 64 sources
# each: two minutes on two cores); with --each every source alone, which
# also shows a source that compiles only beside its neighbours (over ten times
# the time). Fails when any of them does not compile.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/${1:?usage: target_check.sh <build folder> [--each]}
each=${2:-}
cxx=powerpc-linux-gnu-g++
if ! command -v $cxx >/dev/null 2>&1; then
    echo "target_check: $cxx is missing (scripts/setup.sh installs it)"
    exit 1
fi
jobs=$(nproc 2>/dev/null || echo 2)
list=$(mktemp)
logs=$(mktemp -d)
trap 'rm -rf "$list" "$logs"' EXIT
units=""
if [ "$each" != --each ]; then
    units=$(ls "$build"/CMakeFiles/ylib.dir/Unity/*.cxx \
        "$build"/CMakeFiles/updater_stages.dir/Unity/*.cxx \
        "$build"/CMakeFiles/updater_lib.dir/Unity/*.cxx 2>/dev/null)
fi
if [ -n "$units" ]; then
    echo "$units" >"$list"
    echo "$top/updater/updater.cpp" >>"$list"
else
    # Every source the library targets and the program are built from.
    find "$top/core" "$top/accounts" "$top/storage" "$top/shares" "$top/services" \
        "$top/updater" -name '*.cpp' | sort >"$list"
fi
# The host's own headers must not be seen: the cross compiler's C library
# comes first, the dependencies' headers (ICU, libxml2, nettle, crypt) after
# it, and nothing of /usr/include/x86_64-linux-gnu.
export cxx top logs
start=$(date +%s)
xargs -P "$jobs" -n 1 sh -c '
    log="$logs/$(echo "$1" | tr / _).log"
    $cxx -std=c++20 -fsyntax-only -Wall -Wextra -Werror -Wconversion -Wno-sign-conversion \
        -Wno-missing-field-initializers -D_FILE_OFFSET_BITS=64 \
        -I"$top/include" -I"$top" -idirafter /usr/include -idirafter /usr/include/libxml2 \
        "$1" >"$log" 2>&1 || echo "target_check: FAILED $1"' _ <"$list" >"$logs/failed"
end=$(date +%s)
count=$(wc -l <"$list")
if [ -s "$logs/failed" ]; then
    cat "$logs"/*.log
    cat "$logs/failed"
    echo "target_check: $(wc -l <"$logs/failed") of $count units do not compile for 32-bit big-endian PowerPC"
    exit 1
fi
echo "target_check: $count units compile for 32-bit big-endian PowerPC ($((end - start)) s)"
