#!/bin/sh
# Runs every benchmark three times, each pinned to the cores given (taskset
# -c; two by default, 0 and 1) inside a throw-away root, and prints one
# markdown table of what they report: benchmark | baseline | min/median/max
# ratio | aim | met | load, with the date. "met" is the median against the
# aim; "load" is the range of the machine's one-minute load average at the
# start of the figure's three runs.
#
#   bench/run.sh [-c CORES] [build folder] [benchmark...]
#       (default: -c 0,1, build, all; CORES as taskset takes them: 2,3 or 4-7)
#
# A benchmark is named as in bench/ (event_log_bench, conf_upgrade_bench,
# full_update_bench, ...). Each run's own output goes to
# <build>/bench/runs/<benchmark>.<run>.txt.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
all="conf_file_bench autoblock_bench share_set_bench share_delete_bench event_log_bench
mount_vol_bench space_enum_bench user_enum_bench user_db_bench ea_upgrade_bench
file_copy_bench share_move_bench conf_upgrade_bench full_update_bench"
usage() {
    cat <<EOF
usage: bench/run.sh [-c CORES] [BUILD FOLDER] [BENCHMARK...]

Builds what the benchmarks run in BUILD FOLDER (default: build; configured
with -DYLIB_TESTS=ON), runs each three times pinned to CORES and prints one
markdown table.
Benchmarks (default: all):
$(echo $all | fold -s -w 72 | sed "s/ *$//; s/^/  /")
  -c CORES     the cores to pin to, as taskset takes them (default 0,1;
               2,3 or 4-7)
  -h, --help   this text; builds and runs nothing
EOF
}
bad() {
    echo "run.sh: $1 (see --help)" >&2
    exit 2
}
# Every argument is read before anything is built.
cores=0,1
for arg in "$@"; do
    case $arg in
    -h|--help) usage; exit 0 ;;
    esac
done
if [ "${1:-}" = -c ]; then
    [ $# -ge 2 ] || bad "-c wants a list of cores (0,1 or 2-3)"
    cores=$2
    shift 2
fi
for arg in "$@"; do
    case $arg in
    -*) bad "unknown option $arg" ;;
    esac
done
build=${1:-$top/build}
[ $# -gt 0 ] && shift
case "$build" in /*) ;; *) build=$top/$build ;; esac
for b in "$@"; do
    case " $(echo $all) " in *" $b "*) ;; *) bad "no benchmark $b" ;; esac
done
# A list taskset refuses (a core this machine lacks) ends the run here, not
# at the first benchmark.
taskset -c "$cores" true 2>/dev/null || bad "cannot pin to cores $cores"
runs=3
wanted=${*:-$all}

# A tree the test script built leaves the benchmarks out; they come back here.
cmake -S "$top" -B "$build" -DYLIB_TESTS=ON -DYLIB_BENCH=ON >/dev/null
cmake --build "$build" -j4 --target updater sandbox_run simboard \
    $(for b in $wanted; do case $b in full_update_bench) ;; *) echo "$b" ;; esac; done) \
    -- --no-print-directory >/dev/null

out="$build/bench/runs"
mkdir -p "$out"
results="$out/results.tsv"
: >"$results"
pin="taskset -c $cores"

run_one() {
    case $1 in
    conf_upgrade_bench)
        # One run of each size per pass: the three passes give the spread.
        $pin "$top/bench/conf_upgrade_bench.sh" "$build" 1 ;;
    file_copy_bench)
        # A quarter of the tree (2 500 files, 64 MiB): the same copy, quicker.
        $pin "$build/testing/sandbox_run" -- "$build/bench/$1" 25 ;;
    share_move_bench)
        $pin "$build/testing/sandbox_run" -- "$build/bench/$1" 2500 ;;
    full_update_bench)
        # The board of 128 MiB, the size the aim is set at.
        BENCH_SCALES=16 $pin "$top/bench/full_update_bench.sh" "$build" 3 ;;
    *)
        $pin "$build/testing/sandbox_run" -- "$build/bench/$1" ;;
    esac
}

for i in $(seq 1 $runs); do
    for b in $wanted; do
        load=$(cut -d ' ' -f 1 /proc/loadavg)
        log="$out/$b.$i.txt"
        printf '%s run %d of %d (load %s)\n' "$b" "$i" "$runs" "$load" >&2
        if ! run_one "$b" >"$log" 2>&1; then
            echo "$b failed; its output is in $log" >&2
            continue
        fi
        # result NAME BASELINE RATIO AIM MS BASELINE_MS, one per figure.
        awk -F '\t' -v load="$load" -v OFS='\t' '$1 == "result" { print $2, $3, $4, $5, load }' \
            "$log" >>"$results"
    done
done

printf '\nBenchmarks of %s, %d runs each, pinned to cores %s (taskset -c) of %s cores\n\n' \
    "$(date -u '+%Y-%m-%d %H:%M UTC')" "$runs" "$cores" "$(nproc)"
echo '| benchmark | baseline | ratio min / median / max | aim | met | load |'
echo '|---|---|---|---|---|---|'
# The figures in the order they first came, each with its three ratios.
awk -F '\t' '
    !($1 in seen) { seen[$1] = 1; order[n++] = $1; base[$1] = $2; aim[$1] = $4 }
    { k = cnt[$1]++; r[$1, k] = $3 + 0; l[$1, k] = $5 + 0 }
    END {
        for (i = 0; i < n; i++) {
            b = order[i]; c = cnt[b]
            for (x = 0; x < c; x++) for (y = x + 1; y < c; y++)
                if (r[b, y] < r[b, x]) { t = r[b, x]; r[b, x] = r[b, y]; r[b, y] = t }
            lo = l[b, 0]; hi = l[b, 0]
            for (x = 1; x < c; x++) { if (l[b, x] < lo) lo = l[b, x]; if (l[b, x] > hi) hi = l[b, x] }
            med = c % 2 ? r[b, int(c / 2)] : (r[b, c / 2 - 1] + r[b, c / 2]) / 2
            if (aim[b] + 0 > 0) { a = sprintf("within %.2f", aim[b]); met = med <= aim[b] + 0 ? "yes" : "no" }
            else { a = "none"; met = "-" }
            printf "| %s | %s | %.2f / %.2f / %.2f | %s | %s | %.1f to %.1f |\n",
                b, base[b], r[b, 0], med, r[b, c - 1], a, met, lo, hi
        }
    }' "$results"
