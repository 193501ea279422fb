#!/bin/sh
# Installs what is missing with apt-get, for the demo, for the tests, or
# for the parts of the test run that scripts/test.sh was asked for.
# Quiet and quick when everything is already there.
usage() {
    cat <<'EOF'
usage: scripts/setup.sh [demo | test | PART...] [--module NAME]...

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
  --module NAME  with normal, sanitize or board: of the tools the tests
             run, only those the tests of module NAME (a folder of tests/)
             need besides the ones every module's tests stand on; given
             again, those of each module named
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
# The test programs and what every module's tests stand on: the shared
# test support reads the Samba configuration with testparm and the
# accounts through the NSS modules and makes network links with ip; the
# code under test signals daemons with killall; rsync and busybox, whose
# users are not known one by one, are kept for all.
TESTS_COMMON="libgtest-dev libgmock-dev googletest lld iproute2 libnss-extrausers libnss-db \
samba-common-bin psmisc rsync busybox"
# The tools only some modules' tests run (the stand-ins of the media index
# and of the notifications, which core, shares and services use, run
# sqlite3 and wget).
module_tests() {
    case $1 in
    # Password hashes checked against openssl's.
    core) echo "openssl sqlite3 wget" ;;
    accounts) echo "" ;;
    # The auto-block list's peer is a Python script.
    shares) echo "sqlite3 wget python3" ;;
    # The SMTP, SMS and push peers, their certificates, and the zones.
    services) echo "python3-aiosmtpd wget openssl ca-certificates curl sqlite3 tzdata" ;;
    # Loop disks made with mkfs, the space map checked with xmllint, the
    # USB ID list.
    storage) echo "libxml2-utils e2fsprogs usb.ids" ;;
    testing) echo "e2fsprogs python3" ;;
    # The zones, the PHP steps, memcheck.
    updater) echo "tzdata php-cli valgrind" ;;
    *) return 1 ;;
    esac
}
ALL_MODULES="core accounts shares services storage testing updater"
# The sanitizer tree and the fuzzers are built with clang.
CLANG="clang libclang-rt-14-dev lld"
# The board compile.
TARGET="g++-powerpc-linux-gnu"
# The board run (scripts/test.sh --board, scripts/board_sysroot.sh).
BOARD="qemu-user dpkg-dev wget perl"
# strace records the programs the configuration upgrade's benchmark starts.
BENCH="strace"

# The modules first: the sets below take the tests' tools of those named.
modules=""
sets=""
while [ $# -gt 0 ]; do
    case $1 in
    -h|--help) usage; exit 0 ;;
    --module)
        if [ $# -lt 2 ] || ! module_tests "$2" >/dev/null; then
            echo "setup.sh: --module takes one of: $ALL_MODULES" >&2
            exit 2
        fi
        modules="$modules $2"
        shift ;;
    *) sets="$sets $1" ;;
    esac
    shift
done
[ -n "$sets" ] || sets="test"
TESTS=$TESTS_COMMON
for m in ${modules:-$ALL_MODULES}; do
    TESTS="$TESTS $(module_tests "$m")"
done
PACKAGES=$DEMO
tests=0
for set_name in $sets; do
    case $set_name in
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
