#!/bin/sh
# Installs what is missing, builds, and runs the main job in a throw-away
# root: a full firmware update of a simulated board of each class, with its
# progress shown as it goes and the flash compared with the patch's images
# afterwards. Nothing on this machine is touched: the flash, the volume and
# the disk's system partition live in the throw-away root and die with it.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)

# The board's 16 MiB of flash: 64 KiB erase blocks, 2 x 128 of them.
SCALE=2

in_root() {
    build=$1
    simboard="$build/testing/simboard"
    # What follows replaces system files and mounts over folders: only ever
    # inside the throw-away root, whose / is an overlay with the stand-in
    # library's control folder.
    if [ ! -d /run/standin ] || ! grep -q '^overlay / overlay ' /proc/mounts; then
        echo "demo.sh: --in-root runs only inside sandbox_run" >&2
        return 1
    fi

    # The running system: firmware 4.1 build 2000, installed normally (not a
    # network install), without RAID, its system partition on partition 1.
    mkdir -p /initrd /etc.defaults /sbin /bin
    cat >/etc.defaults/VERSION <<'EOF'
majorversion="4"
minorversion="1"
buildphase="0"
buildnumber="2000"
EOF
    printf '#!/bin/sh\necho no\n' >/bin/get_key_value
    cat >/sbin/sfdisk <<'EOF'
#!/bin/sh
# The disk's partition table as the partition tool prints it.
case "$3" in
-N1) echo "/dev/hda1 63 530144 530082 83 Linux" ;;
-N3) echo "/dev/hda3 1333332 9999999 8000000 fd Linux raid autodetect" ;;
esac
EOF
    # This root has no disk: the disk's system partition "/dev/sda1" is a
    # tmpfs kept at /mnt/sysdisk, which a mount of /dev/sda1 binds in place.
    mkdir -p /usr/local/sbin
    cp /bin/mount /usr/local/sbin/real-mount
    cat >/bin/mount <<'MOUNT'
#!/bin/sh
if [ "$#" -eq 2 ] && [ "$1" = /dev/sda1 ]; then
    exec /usr/local/sbin/real-mount --bind /mnt/sysdisk "$2"
fi
exec /usr/local/sbin/real-mount "$@"
MOUNT
    chmod 755 /bin/get_key_value /sbin/sfdisk /bin/mount

    status=0
    for kind in full tinlet; do
        update_board "$kind" || status=1
    done
    return $status
}

update_board() {
    kind=$1
    model=zelk_ppc
    [ "$kind" = tinlet ] && model=zelk_ppc_tinlet
    echo
    echo "=== $kind board ($model): 16 MiB of flash"

    # A fresh board: the data volume, the disk's system partition, the
    # flash, and the patch unpacked into the volume's "upd@te" folder.
    umount /mnt/sysdisk /volume1 2>/dev/null || true
    rm -f /dev/mtd[0-9]* /tmp/update.progress /var/log/zelkupdate.log
    rm -rf /run/standin/mtd
    mkdir -p /volume1 /mnt/sysdisk /var/log
    mount -t tmpfs -o size=96m tmpfs /volume1
    mount -t tmpfs -o size=64m /dev/sda1 /mnt/sysdisk
    patch=/volume1/upd@te
    "$simboard" install "$kind" "$patch" $SCALE
    cat >"$patch/VERSION" <<EOF
unique="$model"
majorversion="4"
minorversion="2"
buildphase="0"
buildnumber="2100"
extractsize="100000"
packageextractsize="2048"
EOF
    head -c 1048576 /dev/urandom >"$patch/hda1.tgz"
    mkdir -p "$patch/packages"
    echo package >"$patch/packages/app.spk"
    echo 'echo "    (the patch boot-loader script ran)"' >"$patch/uboot_do_upd.sh"
    cp "$build/updater" "$patch/updater"

    echo "--- flash before the update"
    "$simboard" layout "$kind" "$patch" $SCALE | while read -r dev bytes image; do
        if [ "$image" = - ]; then
            echo "  $dev $bytes bytes, kept (no image in the patch)"
        else
            echo "  $dev $bytes bytes, new image $(basename "$image") ($(wc -c <"$image") bytes)"
        fi
    done

    echo "--- running $patch/updater"
    start=$(date +%s%N)
    "$patch/updater" >/tmp/updater.out 2>&1 &
    pid=$!
    last=""
    letter=""
    while :; do
        running=1
        kill -0 "$pid" 2>/dev/null || running=0
        # The record is "%c:%d:" and blanks, written over the file's start
        # under an exclusive lock: it is read under the shared lock, as
        # every reader must, or a record half over an older one shows (a
        # "P:70" read between "P:79" and "P:80"). The lock goes with the
        # descriptor, held only for the one built-in "read".
        line=""
        if [ -s /tmp/update.progress ]; then
            { flock -s 3 && IFS= read -r line <&3; } 3</tmp/update.progress || true
        fi
        record=${line%:*}
        if [ -n "$record" ]; then
            if [ "$record" != "$last" ]; then
                if [ "${record%%:*}" != "$letter" ]; then
                    [ -n "$letter" ] && echo
                    letter=${record%%:*}
                    printf '  progress'
                fi
                printf ' %s' "$record"
                last=$record
            fi
        fi
        [ $running -eq 1 ] || break
    done
    echo
    rc=0
    wait "$pid" || rc=$?
    end=$(date +%s%N)
    sed 's/^/  updater: /' /tmp/updater.out
    echo "  exit status $rc after $(( (end - start) / 1000000 )) ms"
    echo "--- update log"
    sed 's/^/  /' /var/log/zelkupdate.log
    echo "--- flash after the update"
    ok=0
    "$simboard" check "$kind" "$patch" $SCALE || ok=1
    echo "--- data volume and the disk's system partition"
    for f in /volume1/ZelkUpgrade.tar.gz /volume1/ZelkUpgradePackages/app.spk; do
        [ -e "$f" ] && echo "  $f is there" || { echo "  $f is MISSING"; ok=1; }
    done
    echo "  /.zelk/patch on the disk holds: $(ls /mnt/sysdisk/.zelk/patch 2>/dev/null | tr '\n' ' ')"
    [ -e "$patch/b@ckup" ] && { echo "  the backup folder is still there"; ok=1; }
    if [ $rc -eq 0 ] && [ $ok -eq 0 ]; then
        echo "=== $kind board: updated; every rewritten partition now holds its new image"
    else
        echo "=== $kind board: the update did NOT end as expected"
        return 1
    fi
}

usage() {
    cat <<'EOF'
usage: scripts/demo.sh

Installs what is missing (scripts/setup.sh demo), builds in build-demo
what the demo runs, and updates the firmware of a simulated board of each
class inside a throw-away root: the flash before, the progress record as
it changes, the update log, and each partition compared with the patch's
image afterwards. Nothing on this machine is touched.

  -h, --help   this text; installs and builds nothing
EOF
}
case ${1:-} in
"") ;;
-h|--help) usage; exit 0 ;;
--in-root)
    # The demo's own second half, started inside the throw-away root.
    [ $# -eq 2 ] && [ -n "$2" ] || { echo "demo.sh: --in-root needs the build folder" >&2; exit 2; }
    in_root "$2"
    exit $? ;;
*) echo "demo.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
esac

"$top/scripts/setup.sh" demo
# Only what the demo runs, in a folder of its own: the updater, the simulated
# board (with the stand-ins it installs) and the throw-away root; without
# the tests, their tools or the benchmarks.
"$top/scripts/build.sh" build-demo --target demo_programs -DYLIB_TESTS=OFF
exec "$top/build-demo/testing/sandbox_run" -- /bin/sh "$top/scripts/demo.sh" --in-root "$top/build-demo"
