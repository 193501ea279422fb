#!/bin/sh
# check_valgrind.sh SANDBOX_RUN UPDATER
# Runs `updater` under valgrind's memcheck inside a bare throw-away root:
# it finds no patch there and ends with its own failure status after its
# first checks. Fails when memcheck finds an error, or when valgrind cannot
# read the program's debug information (it then gives up on the whole run).
# Exit status 77 (skipped) without valgrind.
sandbox=$1
program=$2
if ! command -v valgrind >/dev/null 2>&1; then
    echo "valgrind is not installed: the memcheck run is skipped"
    exit 77
fi
# 97: memcheck's own status for errors, apart from the program's statuses.
# The suppressions are the project's own (tools/valgrind.supp says why).
supp=$(cd "$(dirname "$0")" && pwd)/valgrind.supp
out=$("$sandbox" -- valgrind --tool=memcheck --error-exitcode=97 --suppressions="$supp" "$program" 2>&1)
rc=$?
echo "$out"
if echo "$out" | grep -q "debuginfo reader\|can't recover"; then
    echo "valgrind could not read the program's debug information"
    exit 1
fi
if [ $rc -eq 97 ] || ! echo "$out" | grep -q "ERROR SUMMARY: 0 errors"; then
    echo "memcheck found errors (status $rc)"
    exit 1
fi
echo "memcheck found no errors (the program's own status $rc)"
