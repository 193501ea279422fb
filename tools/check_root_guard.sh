#!/bin/sh
# check_root_guard.sh CORE_TESTS
# The test programs' guard outside the throw-away root: only cases of the
# suites that need no root run there (the board run starts them so under
# qemu-ppc); any other case, a mix, or a run of everything refuses with
# status 2 before a test runs, and listing the cases is allowed. Run inside
# sandbox_run: the script covers /run, and with it the stand-ins' control
# folder, by an empty tmpfs, so the guard sees no throw-away root while
# every write still lands in one.
set -u
program=${1:?usage: check_root_guard.sh CORE_TESTS}
mount -t tmpfs tmpfs /run || { echo "/run could not be covered"; exit 1; }
[ ! -e /run/standin ] || { echo "the control folder stays"; exit 1; }
status=0
first() {
    "$program" --gtest_list_tests --gtest_filter="$1.*" |
        awk '/^[^ ]/ { suite = $1 } /^  [^ ]/ { print suite $1; exit }'
}
free_case=$(first SzHash)
root_case=$(first ErrorLog)
if [ -z "$free_case" ] || [ -z "$root_case" ]; then
    echo "the cases could not be listed outside the root"
    exit 1
fi
# The exit status, a line the output must hold (and, after a "!", one it
# must not), and the filter.
while IFS='|' read -r want pattern filter; do
    out=$("$program" ${filter:+--gtest_filter="$filter"} 2>&1)
    rc=$?
    case $pattern in
    !*) bad=1; printf '%s\n' "$out" | grep -q -- "${pattern#!}" && bad=0 ;;
    *) bad=0; printf '%s\n' "$out" | grep -q -- "$pattern" || bad=1 ;;
    esac
    if [ $rc -ne "$want" ] || [ $bad -ne 0 ] || { [ "$want" -ne 0 ] && printf '%s\n' "$out" | grep -q '^\[ RUN'; }; then
        echo "filter '$filter': status $rc (want $want, output matching \"$pattern\", no case run unless 0):"
        printf '%s\n' "$out" | sed 's/^/  | /'
        status=1
    fi
done <<ROWS
0|^\[  PASSED  \] 1 test|$free_case
2|refusing to run the cases of ErrorLog outside|$root_case
2|refusing to run the cases of ErrorLog outside|$free_case:$root_case
2|refusing to run the cases of ErrorLog outside|ErrorLog.*
2|refusing to run the cases of|
ROWS
[ $status -eq 0 ] && echo "outside the root only the root-free cases run"
exit $status
