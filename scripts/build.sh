#!/bin/sh
# Configures and builds one build folder:
#   build.sh <folder> [--target <target>]... [cmake options...]
# Without --target the whole tree is built. Shows a line per step of the
# build (its percentage, then what it builds); the compilers' messages and
# a failed configure's log come in full.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
targets=""
while [ "${1:-}" = --target ] && [ $# -ge 2 ]; do
    targets="$targets $2"
    shift 2
done
jobs=$(nproc 2>/dev/null || echo 2)
mkdir -p "$top/$dir"
log="$top/$dir/configure.log"
start=$(date +%s)
echo "build: configuring $dir"
if ! cmake -S "$top" -B "$top/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >"$log" 2>&1; then
    cat "$log"
    echo "build: configuring $dir FAILED"
    exit 1
fi
# What configure warns of (a test tool it could not fetch) still shows.
awk '/^CMake Warning/ { show = 1 } show { print } show && /^$/ { show = 0 }' "$log"
echo "build: building${targets:+$targets in} $dir with $jobs jobs"
# make's own lines are the progress: "[ 42%] Building CXX object ...". The
# status of the build comes back through a file, past the filter.
rc_file="$top/$dir/build.rc"
{
    rc=0
    # shellcheck disable=SC2086
    cmake --build "$top/$dir" -j "$jobs" ${targets:+--target $targets} -- --no-print-directory || rc=$?
    echo $rc >"$rc_file"
} | sed -u -n -e 's#^\(\[ *[0-9]*%\]\) Building \(C\|CXX\) object #\1 compiling #p' -e t \
               -e '/^\[ *[0-9]*%\] Building/d' -e '/^\[ *[0-9]*%\]/p'
rc=$(cat "$rc_file" 2>/dev/null || echo 1)
rm -f "$rc_file"
end=$(date +%s)
if [ "$rc" -ne 0 ]; then
    echo "build: building $dir FAILED after $((end - start)) s"
    exit 1
fi
echo "build: $dir built in $((end - start)) s"
