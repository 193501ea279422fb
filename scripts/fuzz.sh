#!/bin/sh
# Builds the fuzz targets (the configuration-file readers, the stored string
# list, the database open on a damaged file; libFuzzer under AddressSanitizer
# and UndefinedBehaviorSanitizer) in the clang sanitizer tree, build-sanitize,
# and runs each for a fixed time inside that tree's throw-away root, so their
# scratch files never reach this machine:
#   fuzz.sh [seconds (20)]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-20}
dir="$top/build-sanitize"
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYLIB_SANITIZE=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$dir" -j "$jobs" --target conf_reader_fuzz list_unpack_fuzz bdb_open_fuzz sandbox_run \
    -- --no-print-directory >/dev/null
sandbox="$dir/testing/sandbox_run"

# Seeds: "key\n", a flag byte, then the reader fixture as the file.
echo "== fuzz: configuration readers for $secs s"
log="$dir/fuzz.log"
status=0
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
' sh "$top/tests/core/data/readers.conf" "$dir/tests/fuzz/conf_reader_fuzz" "$secs" >"$log" 2>&1 || status=$?
tail -n 12 "$log"

# The other targets write their own seeds (real stored lists and tables)
# into the corpus folder before they start. The database target runs in
# fork mode and passes over hangs: some damaged files make the database
# library itself loop inside one call, where no bound of ours can reach
# (the remaining risk of reading such a file); crashes still fail the run.
for target in list_unpack_fuzz bdb_open_fuzz; do
    echo "== fuzz: $target for $secs s"
    log="$dir/$target.log"
    extra=""
    [ "$target" = bdb_open_fuzz ] && extra="-fork=1 -ignore_timeouts=1 -timeout=3"
    ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$sandbox" --preload "" -- /bin/sh -c '
        set -e
        mkdir /tmp/corpus
        YLIB_FUZZ_SEEDS=/tmp/corpus exec "$1" -max_total_time="$2" -timeout=10 \
            -rss_limit_mb=2048 -print_final_stats=1 $3 /tmp/corpus
    ' sh "$dir/tests/fuzz/$target" "$secs" "$extra" >"$log" 2>&1 || status=$?
    tail -n 12 "$log"
    hangs=$(grep -c "ERROR: libFuzzer: timeout" "$log" || true)
    [ "$hangs" -eq 0 ] || echo "($hangs inputs hung inside the database library and were passed over)"
done
exit $status
