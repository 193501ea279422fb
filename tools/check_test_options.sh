#!/bin/sh
# scripts/test.sh answers --help and refused options at once, without a
# package tool or a build: the tools it could start are recorders first
# on the path, and none may have been called. Then, with recorders that
# answer as an installed machine would, its runs: both spellings of
# --module run the same build and the same cases, a module run installs
# only what its parts need, ctest's progress shows, and a label that
# selects no case, or a package tool that cannot install, fails the run
# with its SUMMARY line.
#   check_test_options.sh <source folder>
set -u
top=$1
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
for tool in apt-get apt-cache dpkg-query sudo cmake ctest make; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/called"\nexit 1\n' "$tool" "$fake" >"$fake/$tool"
    chmod 755 "$fake/$tool"
done
status=0
# The exit status, a line the output must hold, and the options.
while IFS='|' read -r want pattern options; do
    # shellcheck disable=SC2086
    out=$(PATH="$fake:$PATH" sh "$top/scripts/test.sh" $options 2>&1)
    rc=$?
    if [ $rc -ne "$want" ] || ! printf '%s\n' "$out" | grep -q -- "$pattern"; then
        echo "test.sh $options: exit status $rc (want $want), output:"
        printf '%s\n' "$out"
        status=1
    fi
done <<'EOF'
0|^usage: scripts/test.sh |--help
0|^usage: scripts/test.sh |-h
0|Modules:.* shares |--normal --help
2|unknown option --bogus|--bogus
2|takes one of:.* core |--module nosuch
2|takes one of:.* core |--module=nosuch
2|takes one of:|--module
2|takes one of:|--module=
0|--board SYSROOT|--help
2|--board takes the sysroot folder|--board
2|--board takes the sysroot folder|--board=
EOF
if [ -e "$fake/called" ]; then
    echo "test.sh started tools while it answered its options:"
    cat "$fake/called"
    status=1
fi

# Recorders of an installed machine: every package is there, cmake builds,
# ctest runs two cases of the label it is given (or none, as CTEST_CASES says).
# The runs write their logs into the build folders: a copy of the scripts
# beside the module folders runs them, so the source tree stays as it is.
run=$(mktemp -d)
trap 'rm -rf "$fake" "$run"' EXIT
mkdir "$run/top" "$run/bin"
cp -R "$top/scripts" "$run/top/"
ln -s "$top/tests" "$run/top/tests"
top=$run/top
cat >"$run/bin/dpkg-query" <<EOF
#!/bin/sh
echo "dpkg-query \$*" >>"$run/called"
[ -n "\${PACKAGES_MISSING:-}" ] && exit 1
for p in "\$@"; do
    case \$p in -*) ;; *) echo "\$p install ok installed" ;; esac
done
EOF
cat >"$run/bin/apt-get" <<EOF
#!/bin/sh
echo "apt-get \$*" >>"$run/called"
case " \$* " in *" install "*) exit 100 ;; esac
EOF
cat >"$run/bin/apt-cache" <<EOF
#!/bin/sh
echo "apt-cache \$*" >>"$run/called"
EOF
cat >"$run/bin/cmake" <<EOF
#!/bin/sh
echo "cmake \$*" >>"$run/called"
EOF
cat >"$run/bin/ctest" <<EOF
#!/bin/sh
echo "ctest \$*" >>"$run/called"
if [ "\${CTEST_CASES:-2}" = 0 ]; then echo "No tests were found!!!"; exit 0; fi
echo "  1/2 Test  #1: Suite.One ...   Passed    0.01 sec"
echo "  2/2 Test  #2: Suite.Two ...   Passed    0.01 sec"
echo "100% tests passed, 0 tests failed out of 2"
EOF
chmod 755 "$run"/bin/*
printf '#!/bin/sh\nexec "$@"\n' >"$run/bin/sudo"
chmod 755 "$run/bin/sudo"

# Runs test.sh with the recorders; its output in $run/out, its calls in $run/called.
run_script() {
    rm -f "$run/called"
    PATH="$run/bin:$PATH" sh "$top/scripts/test.sh" "$@" >"$run/out" 2>&1
}
fail() {
    echo "test.sh $*"
    sed 's/^/  | /' "$run/out"
    status=1
}

run_script --normal --module updater
rc=$?
cp "$run/called" "$run/spaced" 2>/dev/null || : >"$run/spaced"
[ $rc -eq 0 ] || fail "--normal --module updater: exit status $rc, want 0"
grep -q -- '--target updater_tests' "$run/spaced" || fail "--module updater: updater_tests not built"
grep -q -- '-L ^(updater)\$' "$run/spaced" || fail "--module updater: ctest not given the label"
grep -q 'normal tests: 2 of 2 done' "$run/out" || fail "--module updater: no progress of ctest shown"
grep -q '^SUMMARY: PASSED' "$run/out" || fail "--module updater: no passed SUMMARY line"
# A run of the normal tree's tests asks for no cross compiler or clang.
if grep -E -q '(^| )(g\+\+-powerpc-linux-gnu|clang|strace)( |$)' "$run/spaced"; then
    fail "--normal --module updater: asked for packages only other parts need"
fi
# Of the tests' tools, only the module's own and those every module's
# tests stand on: the updater's memcheck, not the space map's xmllint.
grep -E -q '(^| )valgrind( |$)' "$run/spaced" ||
    fail "--normal --module updater: the updater tests' valgrind not asked for"
if grep -E -q '(^| )(libxml2-utils|python3-aiosmtpd)( |$)' "$run/spaced"; then
    fail "--normal --module updater: asked for tools only other modules' tests run"
fi
run_script --normal --module storage
if ! grep -E -q '(^| )libxml2-utils( |$)' "$run/called" ||
    grep -E -q '(^| )valgrind( |$)' "$run/called"; then
    fail "--normal --module storage: not the storage tests' tools alone"
fi
run_script --normal
grep -E -q '(^| )libxml2-utils .*valgrind( |$)' "$run/called" ||
    fail "--normal: not every module's tools asked for"
# Every module test.sh takes is one whose tools setup.sh knows.
for d in "$top"/tests/*/; do
    set -- "$d"*_test.cpp
    [ -e "$1" ] || continue
    m=${d%/}
    m=${m##*/}
    sh "$top/scripts/setup.sh" --module "$m" --help >/dev/null 2>&1 ||
        { echo "setup.sh does not know the tools of module $m"; status=1; }
done
rm -f "$run/called"
timeout 100 sh -c 'PATH="$1:$PATH" sh "$2/scripts/test.sh" --normal --module=updater' sh "$run/bin" "$top" \
    >"$run/out" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "--normal --module=updater: exit status $rc, want 0 (124: it never ended)"
if ! cmp -s "$run/spaced" "$run/called"; then
    fail "--module=updater does not run what --module updater runs: $(diff "$run/spaced" "$run/called")"
fi

CTEST_CASES=0 run_script --normal --module shares
rc=$?
if [ $rc -ne 1 ] || ! grep -q 'SUMMARY: FAILED.*normal: no tests selected' "$run/out"; then
    fail "--normal --module shares with no case of the label: exit status $rc, want 1 and a FAILED SUMMARY"
fi

PACKAGES_MISSING=1 SETUP_LOCK_WAIT=7 run_script --normal
rc=$?
if [ $rc -ne 1 ] || ! grep -q '^SUMMARY: FAILED.*setup' "$run/out"; then
    fail "--normal when apt-get cannot install: exit status $rc, want 1 and a FAILED SUMMARY"
fi
grep -q 'apt-get -o DPkg::Lock::Timeout=7 install' "$run/called" ||
    fail "--normal: apt-get does not wait for the package lock within the bound"
grep -q 'at most 7 s for the package lock' "$run/out" || fail "--normal: the wait for the lock is not said"

[ $status -eq 0 ] && echo "test.sh answers its options without installing or building, and runs what they ask"
exit $status
