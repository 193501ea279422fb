#!/bin/sh
# The configuration upgrade of a large build-500 tree (2000 users, 2000
# shares, 5000 keys of /etc/zelkinfo.conf, 1000 network backup task sets,
# 100 000 old deny records) by "updater -c" for the four start-up events,
# beside the same file changes and program starts made in one process, at
# that size and at twice it, in a throw-away root. Prints the median of RUNS
# times of each, the ratio at each size (aim: within 3 times) and how much
# longer twice the tree takes (aim: within 2.2 times).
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
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for size in 1 x2; do
    "$build/testing/sandbox_run" -- "$build/bench/conf_upgrade_bench" \
        "$top/tests/updater/data/tree500" "$build/updater" "$runs" "$size" | tee -a "$out"
done
# The growth from the two sizes' upgrade times (the sixth field).
awk -F '\t' '$1 == "result" { ms[n++] = $6 }
    END {
        if (n < 2) exit 1
        g = ms[1] / ms[0]
        printf "conf upgrade, twice the tree: %.1f ms beside %.1f ms, %.2f times (aim: within 2.20: %s)\n",
            ms[1], ms[0], g, g <= 2.2 ? "met" : "not met"
        printf "result\tconf upgrade, twice the tree\tthe upgrade of the tree once\t%.3f\t2.2\t%.3f\t%.3f\n",
            g, ms[1], ms[0]
    }' "$out"
