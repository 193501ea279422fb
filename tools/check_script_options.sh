#!/bin/sh
# Every script answers --help with its usage (status 0), and refuses an
# unknown option or a missing argument with a message (status 2), before it
# installs or builds anything: the tools it could start are recorders first
# on the path, none may have been called, and no folder may have appeared.
#   check_script_options.sh <source folder>
set -u
top=$1
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
for tool in apt-get apt-cache dpkg-query sudo cmake ctest make taskset strace powerpc-linux-gnu-g++ \
            powerpc-linux-gnu-gcc wget gcc; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/called"\nexit 1\n' "$tool" "$fake" >"$fake/$tool"
    chmod 755 "$fake/$tool"
done
before=$(ls -A "$top")
status=0
# The script, the exit status, a line the output must hold, the arguments.
while IFS='|' read -r script want pattern args; do
    # shellcheck disable=SC2086
    out=$(cd "$top" && PATH="$fake:$PATH" timeout 30 sh "$top/$script" $args 2>&1)
    rc=$?
    if [ $rc -ne "$want" ] || ! printf '%s\n' "$out" | grep -q -- "$pattern"; then
        echo "$script $args: exit status $rc (want $want, and a line matching \"$pattern\"), output:"
        printf '%s\n' "$out" | sed 's/^/  | /'
        status=1
    fi
done <<'EOF'
scripts/build.sh|0|^usage: scripts/build.sh FOLDER|--help
scripts/build.sh|0|^usage: scripts/build.sh FOLDER|build -DYLIB_TESTS=ON -h
scripts/build.sh|2|build folder is missing|
scripts/build.sh|2|not an option: --bogus|--bogus
scripts/build.sh|2|unknown option --bogus|build --bogus
scripts/build.sh|2|--target needs a target|build --target
scripts/build.sh|2|--target needs a target|build --target -DYLIB_TESTS=ON
scripts/setup.sh|0|^usage: scripts/setup.sh|--help
scripts/setup.sh|2|unknown set --bogus|--bogus
scripts/setup.sh|2|unknown set nosuch|normal nosuch
scripts/setup.sh|2|--module takes one of: core |normal --module nosuch
scripts/setup.sh|2|--module takes one of: core |normal --module
scripts/demo.sh|0|^usage: scripts/demo.sh|--help
scripts/demo.sh|2|unknown option --bogus|--bogus
scripts/demo.sh|2|--in-root needs the build folder|--in-root
scripts/target_check.sh|0|^usage: scripts/target_check.sh FOLDER|--help
scripts/target_check.sh|0|^usage: scripts/target_check.sh FOLDER|build --each -h
scripts/target_check.sh|2|build folder is missing|
scripts/target_check.sh|2|build folder is missing|--each
scripts/target_check.sh|2|unknown option --bogus|build --bogus
scripts/target_check.sh|2|one build folder only|build other
scripts/board_sysroot.sh|0|^usage: scripts/board_sysroot.sh SYSROOT|--help
scripts/board_sysroot.sh|0|^usage: scripts/board_sysroot.sh SYSROOT|sysroot -h
scripts/board_sysroot.sh|2|sysroot folder is missing|
scripts/board_sysroot.sh|2|unknown option --bogus|sysroot --bogus
scripts/board_sysroot.sh|2|one sysroot only|sysroot other
scripts/fuzz.sh|0|^usage: scripts/fuzz.sh|--help
scripts/fuzz.sh|2|unknown option --bogus|--bogus
scripts/fuzz.sh|2|whole number, not 2x|2x
scripts/fuzz.sh|2|one argument at most|20 30
bench/run.sh|0|^usage: bench/run.sh|--help
bench/run.sh|0|^usage: bench/run.sh|build user_db_bench -h
bench/run.sh|2|unknown option --bogus|--bogus
bench/run.sh|2|unknown option --bogus|build user_db_bench --bogus
bench/run.sh|2|no benchmark nosuch_bench|build nosuch_bench
EOF
if [ -e "$fake/called" ]; then
    echo "scripts started tools while they answered their options:"
    sed 's/^/  | /' "$fake/called"
    status=1
fi
after=$(ls -A "$top")
if [ "$before" != "$after" ]; then
    echo "scripts made folders while they answered their options:"
    printf '%s\n' "$after" | grep -vxF -- "$before" | sed 's/^/  | /'
    status=1
fi
[ $status -eq 0 ] && echo "every script answers --help and refuses bad arguments without installing or building"
exit $status
