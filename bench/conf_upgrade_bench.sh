#!/bin/sh
# The configuration upgrade of a large build-500 tree (2000 users, 2000
# shares, 5000 keys of /etc/zelkinfo.conf, 1000 network backup task sets,
# 100 000 old deny records) by "updater -c" for the four start-up events,
# beside a script making the same edits with one "sed -i" per changed file,
# both in a throw-away root. Prints the median of RUNS times of each and
# the ratio (aim: within 5 times).
#
#   bench/conf_upgrade_bench.sh [build folder] [runs]    (default: build, 3)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
runs=${2:-3}
case "$build" in /*) ;; *) build=$top/$build ;; esac
if [ ! -x "$build/updater" ] || [ ! -x "$build/bench/conf_upgrade_bench" ]; then
    cmake --build "$build" -j3 --target updater conf_upgrade_bench sandbox_run
fi
exec "$build/testing/sandbox_run" -- "$build/bench/conf_upgrade_bench" \
    "$top/tests/updater/data/tree500" "$build/updater" "$runs"
