#!/bin/sh
# Builds the fuzz targets (the configuration-file readers, the one-pass
# section reader against the section loop, the stored string list, the
# database open on a damaged file, the table structure check against the
# database library itself; libFuzzer under AddressSanitizer
# and UndefinedBehaviorSanitizer) in the clang sanitizer tree, build-sanitize,
# and runs each for a fixed time inside that tree's throw-away root, so their
# scratch files never reach this machine:
#   fuzz.sh [seconds (20)]
usage() {
    cat <<'EOF'
usage: scripts/fuzz.sh [SECONDS]

Builds the fuzz targets in the clang sanitizer tree (build-sanitize) and
runs each for SECONDS (default 20) in a throw-away root, as many at once as
there are processors; each target's log is build-sanitize/<target>.log.

  -h, --help   this text; configures and builds nothing
EOF
}
bad() {
    echo "fuzz.sh: $1 (see --help)" >&2
    exit 2
}
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
case ${1:-} in
-h|--help) usage; exit 0 ;;
-*) bad "unknown option $1" ;;
esac
[ $# -le 1 ] || bad "one argument at most, the seconds"
secs=${1:-20}
case $secs in
""|*[!0-9]*) bad "the seconds are a whole number, not $secs" ;;
esac
[ "$secs" -gt 0 ] || bad "the seconds are a whole number above 0"
dir="$top/build-sanitize"
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYLIB_SANITIZE=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$dir" -j "$jobs" --target conf_reader_fuzz conf_sections_fuzz list_unpack_fuzz bdb_open_fuzz bdb_check_fuzz sandbox_run \
    -- --no-print-directory >/dev/null
sandbox="$dir/testing/sandbox_run"

# Each target runs in a throw-away root of its own, as many at once as there
# are cores: each still has a core to itself for its whole time.
fuzz_readers() {
    # Seeds: "key\n", a flag byte, then the reader fixture as the file.
    log="$dir/fuzz.log"
    ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$sandbox" --preload "" -- /bin/sh -c '
        set -e
        mkdir /tmp/corpus
        for seed in "plain 0" "alpha 1" "dup 9" "beta 4"; do
            set -- "$1" "$2" "$3" $seed
            { printf "%s\n%s" "$4" "$5"; cat "$1"; } > "/tmp/corpus/$4"
        done
        exec "$2" -max_total_time="$3" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 /tmp/corpus
    ' sh "$top/tests/core/data/readers.conf" "$dir/tests/fuzz/conf_reader_fuzz" "$secs" >"$log" 2>&1
}

# The section target starts from the files of its unit test's corpus; the
# other targets write their own seeds (real stored lists and tables) into
# the corpus folder before they start. Every hang, fault and memory blow-up
# fails its target, the database open's on damaged tables included (the
# open reads a table's structure itself before the database library may).
# Each crash input is replayed once so the log names where it faulted.
fuzz_target() {
    target=$1
    log="$dir/$target.log"
    seeds=""
    [ "$target" = conf_sections_fuzz ] && seeds="$top/tests/core/data/sections"
    ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$sandbox" --preload "" -- /bin/sh -c '
        set -e
        mkdir /tmp/corpus /tmp/found
        [ -z "$3" ] || cp "$3"/* /tmp/corpus/
        rc=0
        YLIB_FUZZ_SEEDS=/tmp/corpus "$1" -max_total_time="$2" -timeout=10 \
            -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=/tmp/found/ /tmp/corpus || rc=$?
        # Each crash found is run once more on its own, so the log names the
        # frame it faulted in; some loop instead when run again, hence the limits.
        for input in /tmp/found/crash-*; do
            [ -e "$input" ] || continue
            "$1" -timeout=3 -rss_limit_mb=2048 "$input" 2>&1 | sed -n "s/^SUMMARY: /REPLAY: /p" | head -n 1
        done
        exit $rc
    ' sh "$dir/tests/fuzz/$target" "$secs" "$seeds" >"$log" 2>&1
}

# Runs one target in the background; its exit status lands in $dir/<name>.rc.
start_one() {
    name=$1
    if [ "$name" = conf_reader_fuzz ]; then
        ( rc=0; fuzz_readers || rc=$?; echo $rc >"$dir/$name.rc" ) &
    else
        ( rc=0; fuzz_target "$name" || rc=$?; echo $rc >"$dir/$name.rc" ) &
    fi
}

targets="conf_reader_fuzz conf_sections_fuzz list_unpack_fuzz bdb_open_fuzz bdb_check_fuzz"
echo "== fuzz: $targets, $secs s each, $jobs at once"
running=0
for target in $targets; do
    rm -f "$dir/$target.rc"
    start_one "$target"
    running=$((running + 1))
    if [ $running -ge "$jobs" ]; then
        wait
        running=0
    fi
done
wait

status=0
for target in $targets; do
    log="$dir/$target.log"
    [ "$target" = conf_reader_fuzz ] && log="$dir/fuzz.log"
    rc=$(cat "$dir/$target.rc" 2>/dev/null || echo 1)
    echo "== fuzz: $target"
    tail -n 12 "$log" || true
    grep "^REPLAY: " "$log" || true
    [ "$rc" -eq 0 ] || status=1
done
exit $status
