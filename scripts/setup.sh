#!/bin/sh
# Installs what is missing with apt-get, for the demo or for the tests:
#   setup.sh [demo|test]    (default: test, which includes the demo's set)
# Quiet and quick when everything is already there.
set -eu
# The build of the library and `updater` and what the demo runs in its
# throw-away root (flock, mount).
DEMO="cmake make g++ pkg-config libicu-dev icu-devtools libxml2-dev libdb1-compat \
libcrypt-dev nettle-dev util-linux coreutils"
# The tests, the sanitizer tree, the fuzzers, the target compile, the
# tools the tests check the system's files with and the benchmarks' (strace
# records the programs the configuration upgrade starts).
TEST="libgtest-dev libgmock-dev googletest libxml2-utils \
clang libclang-rt-14-dev lld iproute2 e2fsprogs \
libnss-extrausers libnss-db samba-common-bin usb.ids psmisc tzdata sqlite3 \
python3-aiosmtpd wget openssl ca-certificates curl rsync busybox php-cli \
g++-powerpc-linux-gnu valgrind strace"

set_name=${1:-test}
case $set_name in
demo) PACKAGES=$DEMO ;;
test) PACKAGES="$DEMO $TEST" ;;
*) echo "usage: setup.sh [demo|test]" >&2; exit 2 ;;
esac

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
# The test build unpacks Debian's cron package (never installed) for its
# crontab parser: the package lists must know it.
if [ "$set_name" = test ] && ! apt-cache show cron >/dev/null 2>&1; then
    $SUDO apt-get update -qq >/dev/null || echo "setup: apt-get update failed"
fi
[ -z "$missing" ] && exit 0

echo "setup: installing$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq >/dev/null || echo "setup: apt-get update failed, trying the cached lists"
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
