#!/bin/sh
# Puts Debian's exportfs at $1, for the tests that check the exports files
# with the parser the NFS server itself uses. Only the program is taken from
# the package (it needs nothing but the C library); nothing is installed.
set -eu
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# apt-get download needs the package lists; fetch them once when it fails.
if ! apt-get download -qq nfs-kernel-server >/dev/null 2>&1; then
    apt-get update -qq >/dev/null 2>&1 || true
    apt-get download -qq nfs-kernel-server >/dev/null 2>&1
fi
dpkg-deb -x nfs-kernel-server_*.deb unpacked
mkdir -p "$(dirname "$out")"
cp unpacked/usr/sbin/exportfs "$out.tmp"
mv "$out.tmp" "$out"
