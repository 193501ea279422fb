#!/bin/sh
# Configures and builds one build folder: build.sh <folder> [cmake options...]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$top" -B "$top/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$top/$dir" -j "$jobs" -- --no-print-directory >/dev/null
