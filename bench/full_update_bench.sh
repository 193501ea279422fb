#!/bin/sh
# The flash stage of a full update on a simulated board with 16 MiB of flash
# (full board class), against a baseline that moves the same bytes with dd:
# every partition read once (the backup), every image written, and every
# image read back once from its partition (the verify). Both run in a
# throw-away root on the stand-in library's flash, so both pay the same
# emulated NOR writes. Prints the best of RUNS times of each and the ratio.
#
#   bench/full_update_bench.sh [build folder] [runs]    (default: build, 5)
#
# The update runs with "-r" (no patch analysis, no move onto the volume): what
# is measured is the board class, the FIS directory, the partition records,
# the backup, the rewrite with its read-back, the directory entries and the
# removal of the backup.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
SCALE=2

now_us() { echo $(( $(date +%s%N) / 1000 )); }

in_root() {
    build=$1
    runs=$2
    if [ ! -d /run/standin ] || ! grep -q '^overlay / overlay ' /proc/mounts; then
        echo "full_update_bench.sh: --in-root runs only inside sandbox_run" >&2
        return 1
    fi
    simboard="$build/testing/simboard"
    patch=/tmp/upd@te
    mkdir -p /initrd /volume1
    best_update=""
    best_dd=""
    i=0
    while [ $i -lt "$runs" ]; do
        i=$((i + 1))

        # The update.
        rm -rf "$patch" /run/standin/mtd /tmp/update.progress
        "$simboard" install full "$patch" $SCALE
        cp "$build/updater" "$patch/updater"
        sync
        t0=$(now_us)
        "$patch/updater" -r /volume1 >/dev/null 2>&1 || { echo "the update failed" >&2; return 1; }
        t1=$(now_us)
        "$simboard" check full "$patch" $SCALE >/dev/null || { echo "the flash is wrong" >&2; return 1; }
        update=$((t1 - t0))

        # The same bytes with dd, on a fresh board.
        rm -rf "$patch" /run/standin/mtd /tmp/base
        "$simboard" install full "$patch" $SCALE
        "$simboard" layout full "$patch" $SCALE >/tmp/layout
        mkdir -p /tmp/base
        sync
        t0=$(now_us)
        while read -r dev bytes image; do
            dd if="$dev" of="/tmp/base/${dev##*/}" bs=16384 2>/dev/null
        done </tmp/layout
        while read -r dev bytes image; do
            [ "$image" = - ] || dd if="$image" of="$dev" bs=16384 2>/dev/null
        done </tmp/layout
        while read -r dev bytes image; do
            [ "$image" = - ] && continue
            size=$(wc -c <"$image")
            dd if="$dev" of=/dev/null bs=8192 count=$(( (size + 8191) / 8192 )) 2>/dev/null
        done </tmp/layout
        t1=$(now_us)
        dd_time=$((t1 - t0))

        echo "run $i: update $((update / 1000)) ms, dd $((dd_time / 1000)) ms"
        if [ -z "$best_update" ] || [ $update -lt $best_update ]; then best_update=$update; fi
        if [ -z "$best_dd" ] || [ $dd_time -lt $best_dd ]; then best_dd=$dd_time; fi
    done
    ratio=$(( best_update * 100 / best_dd ))
    echo "full update of 16 MiB of flash: $((best_update / 1000)) ms (best of $runs)"
    echo "dd baseline of the same bytes:  $((best_dd / 1000)) ms (best of $runs)"
    echo "ratio update/baseline: $((ratio / 100)).$(printf '%02d' $((ratio % 100)))"
}

if [ "${1:-}" = --in-root ]; then
    in_root "$2" "$3"
    exit $?
fi

build=${1:-$top/build}
runs=${2:-5}
case "$build" in /*) ;; *) build=$top/$build ;; esac
if [ ! -x "$build/updater" ] || [ ! -x "$build/testing/simboard" ]; then
    "$top/scripts/build.sh" "${build#"$top"/}"
fi
exec "$build/testing/sandbox_run" -- /bin/sh "$top/bench/full_update_bench.sh" --in-root "$build" "$runs"
