#!/bin/sh
# Configures and builds one build folder:
#   build.sh <folder> [--target <target>]... [cmake options...]
# Without --target the whole tree is built.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
targets=""
while [ "${1:-}" = --target ] && [ $# -ge 2 ]; do
    targets="$targets $2"
    shift 2
done
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$top" -B "$top/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
if [ -n "$targets" ]; then
    # shellcheck disable=SC2086
    cmake --build "$top/$dir" -j "$jobs" --target $targets -- --no-print-directory >/dev/null
else
    cmake --build "$top/$dir" -j "$jobs" -- --no-print-directory >/dev/null
fi
