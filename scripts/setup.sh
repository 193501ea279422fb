#!/bin/sh
# Installs what the build, the tests and the demo need, with apt-get.
# Quiet and quick when everything is already there.
set -eu
PACKAGES="cmake make g++ pkg-config libgtest-dev libgmock-dev googletest \
libicu-dev icu-devtools libxml2-dev libxml2-utils libdb1-compat libcrypt-dev nettle-dev \
clang libclang-rt-14-dev lld iproute2 util-linux coreutils e2fsprogs \
libnss-extrausers libnss-db samba-common-bin usb.ids psmisc tzdata sqlite3 \
python3-aiosmtpd wget openssl ca-certificates curl rsync busybox php-cli \
g++-powerpc-linux-gnu valgrind"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
# The build unpacks Debian's cron package (never installed) for its crontab
# parser: the package lists must know it.
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
if ! apt-cache show cron >/dev/null 2>&1; then
    $SUDO apt-get update -qq >/dev/null || echo "setup: apt-get update failed"
fi
[ -z "$missing" ] && exit 0

echo "setup: installing$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq >/dev/null || echo "setup: apt-get update failed, trying the cached lists"
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
