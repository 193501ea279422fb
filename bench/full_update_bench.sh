#!/bin/sh
# The flash stage of a full update on simulated boards of 16, 64 and 128 MiB
# of flash (full board class), against a floor: the same flash I/O done by
# one process (testing/simboard floor) with nothing else, i.e. every
# partition read once and written into synced backup files (the bytes the
# update's backup must write, renamed into place and removed at the end),
# the blocks of each partition with a new image erased, every image written
# and read back once, and the five programs the update itself must start:
# cksum of the boot loader's partition, cp of its image to a temporary
# file and cksum of that, and two "rm -rf" of a folder. Both run in a
# throw-away root on the stand-in library's flash, so both pay the same
# emulated NOR writes. Prints the best of RUNS times of each and the ratio
# per size (aim at 128 MiB: within 1.2 times).
#
#   bench/full_update_bench.sh [build folder] [runs]    (default: build, 3)
#
# The update runs with "-r" (no patch analysis, no move onto the volume): what
# is measured is the board class, the FIS directory, the partition records,
# the backup (written and synced), the rewrite with its read-back and its
# progress records, the directory entries and the removal of the backup.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)

now_us() { echo $(( $(date +%s%N) / 1000 )); }

# SCALE x 8 MiB of flash (64 KiB erase blocks).
bench_size() {
    build=$1
    runs=$2
    scale=$3
    simboard="$build/testing/simboard"
    patch=/tmp/upd@te
    best_update=""
    best_floor=""
    i=0
    while [ $i -lt "$runs" ]; do
        i=$((i + 1))

        # The update.
        rm -rf "$patch" /run/standin/mtd /run/standin/trace /tmp/update.progress
        "$simboard" install full "$patch" "$scale"
        cp "$build/updater" "$patch/updater"
        sync
        t0=$(now_us)
        "$patch/updater" -r /volume1 >/dev/null 2>&1 || { echo "the update failed" >&2; return 1; }
        t1=$(now_us)
        "$simboard" check full "$patch" "$scale" >/dev/null || { echo "the flash is wrong" >&2; return 1; }
        update=$((t1 - t0))

        # The floor, on a fresh board.
        rm -rf "$patch" /run/standin/mtd /run/standin/trace
        "$simboard" install full "$patch" "$scale"
        # The boot loader's partition and image, as the first line of the
        # layout gives them.
        set -- $("$simboard" layout full "$patch" "$scale" | head -n 1)
        boot_dev=$1
        boot_image=$3
        case "$boot_image" in /*) ;; *) boot_image=$patch/$boot_image ;; esac
        mkdir -p /tmp/floor.a /tmp/floor.b
        sync
        t0=$(now_us)
        # It compares what it reads back itself; the directory it leaves alone.
        "$simboard" floor full "$patch" "$scale" || { echo "the floor run failed" >&2; return 1; }
        /usr/bin/cksum -- "$boot_dev" >/dev/null
        /bin/cp "$boot_image" /tmp/floor.img
        /usr/bin/cksum -- /tmp/floor.img >/dev/null
        /bin/rm -rf -- /tmp/floor.a
        /bin/rm -rf -- /tmp/floor.b
        t1=$(now_us)
        rm -f /tmp/floor.img
        floor=$((t1 - t0))

        if [ -z "$best_update" ] || [ $update -lt $best_update ]; then best_update=$update; fi
        if [ -z "$best_floor" ] || [ $floor -lt $best_floor ]; then best_floor=$floor; fi
    done
    rm -rf "$patch" /run/standin/mtd /run/standin/trace
    ratio=$(( best_update * 100 / best_floor ))
    printf '%4d MiB of flash: update %6d ms, floor %6d ms (best of %d), ratio %d.%02d\n' \
        $((scale * 8)) $((best_update / 1000)) $((best_floor / 1000)) "$runs" \
        $((ratio / 100)) $((ratio % 100))
    aim=0
    [ "$scale" -eq 16 ] && aim=1.2
    printf 'result\tfull update, %d MiB of flash\tthe same flash I/O and programs, alone\t%d.%02d\t%s\t%d\t%d\n' \
        $((scale * 8)) $((ratio / 100)) $((ratio % 100)) "$aim" $((best_update / 1000)) $((best_floor / 1000))
}

in_root() {
    build=$1
    runs=$2
    shift 2
    if [ ! -d /run/standin ] || ! grep -q '^overlay / overlay ' /proc/mounts; then
        echo "full_update_bench.sh: --in-root runs only inside sandbox_run" >&2
        return 1
    fi
    mkdir -p /initrd /volume1
    for scale in "$@"; do
        bench_size "$build" "$runs" "$scale"
    done
}

if [ "${1:-}" = --in-root ]; then
    shift
    in_root "$@"
    exit $?
fi

build=${1:-$top/build}
runs=${2:-3}
case "$build" in /*) ;; *) build=$top/$build ;; esac
if [ ! -x "$build/updater" ] || [ ! -x "$build/testing/simboard" ]; then
    "$top/scripts/build.sh" "${build#"$top"/}"
fi
exec "$build/testing/sandbox_run" -- /bin/sh "$top/bench/full_update_bench.sh" --in-root "$build" "$runs" ${BENCH_SCALES:-2 8 16}
