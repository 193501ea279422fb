#!/bin/sh
# Installs what is missing, then builds and runs every test: once in a
# normal build, once under AddressSanitizer and UndefinedBehaviorSanitizer
# (built with clang, a tree that also carries the fuzz target), then
# compiles the library and `updater` for the board (32-bit big-endian
# PowerPC, warnings as errors), then fuzzes.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" || exit 1
jobs=$(nproc 2>/dev/null || echo 2)
start=$(date +%s)
status=0
summary=""
for variant in normal sanitize; do
    dir=build
    opts=""
    if [ "$variant" = sanitize ]; then
        dir=build-sanitize
        opts="-DYLIB_SANITIZE=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++"
    fi
    echo "== $variant build"
    # shellcheck disable=SC2086
    if ! "$top/scripts/build.sh" "$dir" $opts; then
        summary="$summary $variant: build FAILED;"
        status=1
        continue
    fi
    echo "== $variant tests"
    log="$top/$dir/ctest.log"
    ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir "$top/$dir" -j "$jobs" --output-on-failure >"$log" 2>&1
    rc=$?
    if [ $rc -ne 0 ]; then
        # What each failed test printed, so a run's log tells why.
        awk '/\*\*\*(Failed|Timeout|Exception)/ { show = 1; n = 0 }
             show && (/^ *Start +[0-9]+:/ || /^ *[0-9]+\/[0-9]+ Test +#/) && !/\*\*\*/ { show = 0 }
             show && n++ < 200' "$log"
    fi
    tail -n 30 "$log"
    line=$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1)
    summary="$summary $variant: ${line:-no result};"
    [ $rc -eq 0 ] || status=1
done
echo "== target compile"
if "$top/scripts/target_check.sh" build; then
    summary="$summary target: compiled;"
else
    summary="$summary target: FAILED;"
    status=1
fi
if "$top/scripts/fuzz.sh" 20; then summary="$summary fuzz: passed;"; else summary="$summary fuzz: FAILED;"; status=1; fi
end=$(date +%s)
result=PASSED
[ $status -eq 0 ] || result=FAILED
echo "SUMMARY: $result in $((end - start)) s;$summary"
exit $status
