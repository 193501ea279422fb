#!/bin/sh
# Installs what is missing, builds and runs the tests. Without options,
# everything: every test in a normal build, then under AddressSanitizer and
# UndefinedBehaviorSanitizer (built with clang, a tree that also carries
# the fuzz targets), then the compile of the library and `updater` for the
# board (32-bit big-endian PowerPC, warnings as errors), then the fuzzers.
usage() {
    cat <<EOF
usage: scripts/test.sh [--normal] [--sanitize] [--target] [--fuzz] [--module NAME]...
                      [--board SYSROOT]

Installs what the chosen parts need and is missing (scripts/setup.sh), builds
and runs tests, shows ctest's progress, and ends with one SUMMARY: line, also
when the packages cannot be installed or a module's label selects no test.
Without options it runs everything, in order:

  --normal       the tests in the normal build (gcc, folder build)
  --sanitize     the tests under AddressSanitizer and UndefinedBehaviorSanitizer
                 (clang, folder build-sanitize)
  --target       the compile of the library and updater for the board
                 (32-bit big-endian PowerPC, warnings as errors)
  --fuzz         the fuzz targets, 20 s each (built in build-sanitize)

  --module NAME  only the tests of one module, built alone: its test program
                 (NAME_tests) and what it runs, and of the tools the tests
                 run only those its tests need; --module=NAME is the same.
                 Repeat for several. Without --normal or --sanitize it runs
                 them in both trees.
                 Modules:$modules
  --board SYSROOT  the board run, not part of the default run: builds the
                 library, updater, core_tests and updater_tests for the board
                 against SYSROOT (scripts/board_sysroot.sh makes it) in folder
                 build-board-run, and runs under qemu-ppc the updater's option
                 cases (against this machine's updater, each in a throw-away
                 root), every core and updater case that needs no throw-away
                 root, and the semaphore check; --board=SYSROOT is the same
  -h, --help     this text; installs and builds nothing

One test:      ctest --test-dir build -R 'Suite.Case' --output-on-failure
One module:    ctest --test-dir build -L core   (once that tree is built)
Old kernel:    ctest --test-dir build -L old_kernel
EOF
}
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
# The modules are the folders of tests/ that hold test sources.
modules=""
for d in "$top"/tests/*/; do
    for f in "$d"*_test.cpp; do
        [ -e "$f" ] && { d=${d%/}; modules="$modules ${d##*/}"; }
        break
    done
done

parts=""
chosen=""
board_root=""
while [ $# -gt 0 ]; do
    case $1 in
    -h|--help) usage; exit 0 ;;
    --normal|--sanitize|--target|--fuzz) parts="$parts ${1#--}" ;;
    --module)
        case "$modules " in
        *" ${2:-} "*) ;;
        *) echo "test.sh: --module takes one of:$modules" >&2; exit 2 ;;
        esac
        chosen="$chosen $2"
        shift ;;
    --board)
        [ -n "${2:-}" ] || { echo "test.sh: --board takes the sysroot folder" >&2; exit 2; }
        board_root=$2
        parts="$parts board"
        shift ;;
    --board=*)
        name=${1#--board=}
        shift
        set -- --board "$name" "$@"
        continue ;;
    --module=*)
        # The same as "--module NAME": the joined word is taken off first.
        name=${1#--module=}
        shift
        set -- --module "$name" "$@"
        continue ;;
    *) echo "test.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done
if [ -z "$parts" ]; then
    parts="normal sanitize target fuzz"
    [ -n "$chosen" ] && parts="normal sanitize"
fi
has() { case " $parts " in *" $1 "*) return 0 ;; esac; return 1; }

jobs=$(nproc 2>/dev/null || echo 2)
start=$(date +%s)
status=0
summary=""
# Only what the chosen parts (and of the tests' tools, the chosen modules)
# need; a run that cannot install them still ends with its SUMMARY line.
module_opts=""
for m in $chosen; do module_opts="$module_opts --module $m"; done
# shellcheck disable=SC2086
if ! "$top/scripts/setup.sh" $parts $module_opts; then
    echo "SUMMARY: FAILED in $(($(date +%s) - start)) s; setup: the packages the tests need could not be installed;"
    exit 1
fi

# Reads ctest's lines ("  12/3400 Test  #5: Suite.Case ....   Passed"):
# prints the count each time it passes another 5 % of the cases, and each
# case that failed as soon as it failed (a skipped case is no failure).
show_progress() {
    t0=$(date +%s)
    step=0
    failed=0
    while IFS= read -r line; do
        case $line in
        *[0-9]/[0-9]*" Test "*"#"*) ;;
        *) continue ;;
        esac
        count=${line%%" Test "*}
        count=${count##* }
        done_n=${count%/*}
        total=${count#*/}
        case $line in
        *" Passed "*|*"Skipped"*) ;;
        *) failed=$((failed + 1))
           name=${line#*#*: }
           echo "  $1: did not pass: ${name%% *}" ;;
        esac
        if [ $((done_n * 20 / total)) -gt $step ]; then
            step=$((done_n * 20 / total))
            echo "  $1 tests: $done_n of $total done, $failed not passed, $(($(date +%s) - t0)) s"
        fi
    done
}

# Builds one tree (or the chosen modules' programs in it) and runs its tests.
run_tree() {
    variant=$1
    dir=build
    # The benchmarks are no test: built by bench/run.sh when it runs them,
    # not by every suite (13 programs, a fifth of a two-core budget).
    opts="-DYLIB_TESTS=ON -DYLIB_BENCH=OFF"
    if [ "$variant" = sanitize ]; then
        dir=build-sanitize
        opts="-DYLIB_TESTS=ON -DYLIB_SANITIZE=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++"
    fi
    targets=""
    labels=""
    for m in $chosen; do
        targets="$targets --target ${m}_tests"
        labels="${labels:+$labels|}$m"
    done
    echo "== $variant build${chosen:+ of$chosen}"
    # shellcheck disable=SC2086
    if ! "$top/scripts/build.sh" "$dir" $targets $opts; then
        summary="$summary $variant: build FAILED;"
        status=1
        return
    fi
    echo "== $variant tests${chosen:+ of$chosen}"
    log="$top/$dir/ctest.log"
    rc_file="$top/$dir/ctest.rc"
    # ctest's whole output goes to the log; what shows while it runs is a
    # line each 5 % of the cases and each failed case as it fails. A label
    # filter that selects no case is an error, not a pass.
    {
        rc=0
        ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            ctest --test-dir "$top/$dir" -j "$jobs" --output-on-failure --no-tests=error \
            ${labels:+-L "^($labels)\$"} 2>&1 || rc=$?
        echo $rc >"$rc_file"
    } | tee "$log" | show_progress "$variant"
    rc=$(cat "$rc_file" 2>/dev/null || echo 1)
    rm -f "$rc_file"
    if grep -q '^No tests were found' "$log"; then
        echo "test.sh: no test of the $variant tree has the label${labels:+ ^($labels)\$}" >&2
        summary="$summary $variant: no tests selected;"
        status=1
        return
    fi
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
}

# The board run: the library, updater and the core and updater tests built
# for the board against a sysroot of its libraries, run under qemu-ppc with
# that sysroot as their root of libraries. Outside the throw-away root a test
# program runs only the cases of its suites that need none (their list is
# beside it, <program>_root_free.txt): one case per process, a process per
# processor. The updater's option cases run each in a throw-away root of
# this machine's build (sandbox_run), once for this machine's updater and
# once for the board's under qemu-ppc: status, output, progress file and
# update log must be the same.
run_board() {
    echo "== board build against $board_root"
    case $board_root in /*) ;; *) board_root=$(pwd)/$board_root ;; esac
    lacks=""
    for need in lib/ld.so.1 usr/lib/libc.so.6 usr/lib/libicuuc.so usr/lib/libicui18n.so \
                usr/lib/libxml2.so usr/lib/libnettle.so usr/lib/libcrypt.so usr/lib/libdb1.so.2 \
                usr/lib/libgtest.a usr/lib/libgmock.a; do
        [ -e "$board_root/$need" ] || lacks="$lacks ${need##*/}"
    done
    # ICU's data is a file of its own, in the board's byte order.
    icu_data=$(ls "$board_root"/usr/share/icu/*/icudt*b.dat 2>/dev/null | head -n 1)
    [ -n "$icu_data" ] || lacks="$lacks icudt<N>b.dat"
    if [ -n "$lacks" ]; then
        echo "test.sh: the sysroot $board_root lacks$lacks (scripts/board_sysroot.sh $board_root makes it)" >&2
        summary="$summary board: the sysroot lacks$lacks;"
        status=1
        return
    fi
    if ! command -v qemu-ppc >/dev/null 2>&1; then
        summary="$summary board: qemu-ppc is missing;"
        status=1
        return
    fi
    bdir=$top/build-board-run
    if ! cmake -S "$top" -B "$bdir" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/powerpc-linux-gnu.cmake" \
             -DYLIB_SYSROOT="$board_root" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYLIB_TESTS=ON >/dev/null ||
       ! cmake --build "$bdir" -j "$jobs" --target updater core_tests updater_tests ||
       ! "$top/scripts/build.sh" build --target sandbox_run --target updater -DYLIB_TESTS=ON; then
        summary="$summary board: build FAILED;"
        status=1
        return
    fi
    echo "== board tests under qemu-ppc"
    out=$bdir/board-run
    rm -rf "$out"
    mkdir -p "$out/cases"
    # qemu-ppc finds a file the program opens in the sysroot, but not one it
    # asks statx about, as ICU does its data file: ICU is told the folder.
    qemu="qemu-ppc -L $board_root -E ICU_DATA=${icu_data%/*}"
    # The updater's option cases: the arguments, one row each. The update
    # log's lines are compared without their time (the first field).
    printf '%s\n' "-h" "-h -q" "-x -h" "-q" "-g -z" "-v" "-r" \
        "-v /vvvvvvvvvvvvvvvvvvvvvvvvvvvvvv" "-v /vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv" >"$out/options"
    opt_n=0
    opt_bad=0
    while IFS= read -r args; do
        opt_n=$((opt_n + 1))
        for which in host board; do
            program="exec -a updater $top/build/updater"
            [ $which = board ] && program="exec $qemu -0 updater $bdir/updater"
            # shellcheck disable=SC2016
            "$top/build/sandbox_run" --preload "" -- bash -c \
                '(eval "$1 $2") >/tmp/o 2>/tmp/e; echo "status $?"; cat /tmp/o; echo "-- error"; cat /tmp/e
                 echo "-- progress"; cat /tmp/update.progress; echo; echo "-- log"
                 cut -f 2- /var/log/zelkupdate.log' \
                run "$program" "$args" >"$out/option-$opt_n.$which" 2>&1 </dev/null
        done
        if ! diff "$out/option-$opt_n.host" "$out/option-$opt_n.board" >"$out/option-$opt_n.diff"; then
            echo "  board: updater $args differs from this machine's:"
            sed 's/^/    /' "$out/option-$opt_n.diff"
            opt_bad=$((opt_bad + 1))
        fi
    done <"$out/options"
    # The cases that need no root, one per process.
    for program in core_tests updater_tests; do
        suites=$(cat "$bdir/tests/${program}_root_free.txt")
        [ -n "$suites" ] || continue
        filter=$(printf '%s' "$suites" | sed 's/:/.*:/g; s/$/.*/')
        $qemu "$bdir/tests/$program" --gtest_list_tests --gtest_filter="$filter" |
            awk -v p="$program" '/^[^ ]/ { suite = $1 } /^  [^ ]/ { print p, suite $1 }'
    done >"$out/list"
    # shellcheck disable=SC2016
    # Each line adds the program and the case to the words after the script.
    xargs -P "$jobs" -L 1 sh -c 'timeout 300 $0 "$1/tests/$3" --gtest_filter="$4" >"$2/cases/$4.log" 2>&1
                                 echo $? >"$2/cases/$4.rc"' "$qemu" "$bdir" "$out" <"$out/list" ||:
    passed=0
    failed=0
    skipped=0
    while read -r program name; do
        rc=$(cat "$out/cases/$name.rc" 2>/dev/null || echo 1)
        if [ "$rc" -ne 0 ]; then
            failed=$((failed + 1))
            echo "  board: did not pass: $program $name (status $rc)"
            tail -n 20 "$out/cases/$name.log" | sed 's/^/    /'
        elif grep -q '^\[  SKIPPED \]' "$out/cases/$name.log"; then
            skipped=$((skipped + 1))
            echo "  board: skipped: $name: $(grep -m1 -A1 'Skipped' "$out/cases/$name.log" | tail -n 1)"
        else
            passed=$((passed + 1))
        fi
    done <"$out/list"
    sem="passed"
    sh "$top/tools/check_board_semaphore.sh" "$top" >"$out/semaphore.log" 2>&1
    case $? in
    0) ;;
    77) sem="skipped" ;;
    *) sem="FAILED"; cat "$out/semaphore.log" ;;
    esac
    summary="$summary board: options $((opt_n - opt_bad)) of $opt_n agree, $passed passed, $failed failed, $skipped skipped, semaphore check $sem;"
    [ $opt_bad -eq 0 ] && [ $failed -eq 0 ] && [ "$passed" -gt 0 ] && [ $sem != FAILED ] || status=1
}

for variant in normal sanitize; do
    has $variant && run_tree $variant
done
has board && run_board
if has target; then
    echo "== target compile"
    # It compiles the normal tree's own units: a configure makes them.
    if [ ! -f "$top/build/CMakeCache.txt" ]; then
        cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    if "$top/scripts/target_check.sh" build; then
        summary="$summary target: compiled;"
    else
        summary="$summary target: FAILED;"
        status=1
    fi
fi
if has fuzz; then
    if "$top/scripts/fuzz.sh" 20; then summary="$summary fuzz: passed;"; else summary="$summary fuzz: FAILED;"; status=1; fi
fi
end=$(date +%s)
result=PASSED
[ $status -eq 0 ] || result=FAILED
echo "SUMMARY: $result in $((end - start)) s;$summary"
exit $status
