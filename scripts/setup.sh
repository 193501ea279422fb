#!/bin/sh
# Installs what is missing with apt-get, for the demo, for the tests, or
# for the parts of the test run that scripts/test.sh was asked for.
# Quiet and quick when everything is already there.
usage() {
    cat <<'EOF'
usage: scripts/setup.sh [demo | test | PART...]

Installs with apt-get what is missing (as root, or through sudo); prints
nothing when everything is there.

  demo       what the demo builds and runs
  test       everything the tests, the board compile, the fuzzers and the
             benchmarks need (the default)
  PART       only what these parts of scripts/test.sh need:
             normal     the normal tree and the tools its tests check with
             sanitize   the same, built with clang
             target     the board's cross compiler
             fuzz       clang and its fuzzer runtime
             bench      the benchmarks' tracer
             board      the board run: the normal tree's, the cross compiler,
                        qemu-ppc and the tools that unpack source packages
  -h, --help this text

A package tool that holds the package lock is waited for, at most
SETUP_LOCK_WAIT seconds (default 300), and said so.
EOF
}
set -eu
# The build of the library and `updater` and what the demo runs in its
# throw-away root (flock, mount).
DEMO="cmake make g++ pkg-config libicu-dev icu-devtools libxml2-dev libdb1-compat \
libcrypt-dev nettle-dev util-linux coreutils"
# The test programs and the tools the tests check the system's files with.
# Every module's tests stand on the same test support, which starts these
# tools, so a run of one module needs them all.
TESTS="libgtest-dev libgmock-dev googletest libxml2-utils lld iproute2 e2fsprogs \
libnss-extrausers libnss-db samba-common-bin usb.ids psmisc tzdata sqlite3 \
python3-aiosmtpd wget openssl ca-certificates curl rsync busybox php-cli valgrind"
# The sanitizer tree and the fuzzers are built with clang.
CLANG="clang libclang-rt-14-dev lld"
# The board compile.
TARGET="g++-powerpc-linux-gnu"
# The board run (scripts/test.sh --board, scripts/board_sysroot.sh).
BOARD="qemu-user dpkg-dev wget perl"
# strace records the programs the configuration upgrade's benchmark starts.
BENCH="strace"

[ $# -gt 0 ] || set -- test
PACKAGES=$DEMO
tests=0
for set_name in "$@"; do
    case $set_name in
    -h|--help) usage; exit 0 ;;
    demo) ;;
    test) PACKAGES="$PACKAGES $TESTS $CLANG $TARGET $BENCH"; tests=1 ;;
    normal) PACKAGES="$PACKAGES $TESTS"; tests=1 ;;
    sanitize) PACKAGES="$PACKAGES $TESTS $CLANG"; tests=1 ;;
    target) PACKAGES="$PACKAGES $TARGET" ;;
    fuzz) PACKAGES="$PACKAGES $CLANG" ;;
    bench) PACKAGES="$PACKAGES $BENCH" ;;
    board) PACKAGES="$PACKAGES $TESTS $TARGET $BOARD"; tests=1 ;;
    *) echo "setup.sh: unknown set $set_name (see --help)" >&2; exit 2 ;;
    esac
done

# One question for every package: those not installed are missing.
# shellcheck disable=SC2086
installed=$(dpkg-query -W -f='${Package} ${Status}\n' $PACKAGES 2>/dev/null |
    sed -n 's/^\([^ ]*\) install ok installed$/\1/p' | tr '\n' ' ')
missing=""
for p in $PACKAGES; do
    case " $installed $missing " in *" $p "*) ;; *) missing="$missing $p" ;; esac
done
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
# Another package tool (an unattended upgrade, a second run) may hold the
# package lock: apt-get waits for it, within a bound, instead of failing.
wait_s=${SETUP_LOCK_WAIT:-300}
lock_opt="-o DPkg::Lock::Timeout=$wait_s"
# The test build unpacks Debian's cron package (never installed) for its
# crontab parser: the package lists must know it.
if [ $tests -eq 1 ] && ! apt-cache show cron >/dev/null 2>&1; then
    # shellcheck disable=SC2086
    $SUDO apt-get $lock_opt update -qq >/dev/null || echo "setup: apt-get update failed"
fi
[ -z "$missing" ] && exit 0

echo "setup: installing$missing (waiting at most $wait_s s for the package lock if another package tool holds it)"
export DEBIAN_FRONTEND=noninteractive
# shellcheck disable=SC2086
$SUDO apt-get $lock_opt update -qq >/dev/null || echo "setup: apt-get update failed, trying the cached lists"
# shellcheck disable=SC2086
if ! $SUDO apt-get $lock_opt install -y -qq --no-install-recommends $missing >/dev/null; then
    echo "setup: installing$missing FAILED (the package lock still held after $wait_s s, or see apt-get's message above)" >&2
    exit 1
fi
