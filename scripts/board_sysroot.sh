#!/bin/sh
# board_sysroot.sh SYSROOT   (--help: the usage)
# Makes a sysroot for the board (32-bit big-endian PowerPC) in SYSROOT: the
# cross compiler's C library (Debian's libc6-dev-powerpc-cross, in
# /usr/powerpc-linux-gnu) and the library's dependencies built from Debian's
# source packages of this machine's release: ICU, libxml2, nettle, libxcrypt
# and Berkeley DB 1.85 as the shared libdb1.so.2, and googletest for the
# test programs of the board run (scripts/test.sh --board). The sources come through an
# apt configuration of the script's own (deb-src lines, its own lists and
# cache under SYSROOT/.work): the machine's apt setup is never touched.
# Each part is built once: its stamp in SYSROOT/.stamps is written only after
# the part is installed whole, so a run that was stopped starts again at the
# first part without a stamp, and a finished sysroot is left as it is.
# ICU's cross build runs ICU's tools: this machine's (icu-devtools, the same
# version); its data is made in the board's byte order (icudt<N>b) and
# installed as one file, /usr/share/icu/<version>/icudt<N>b.dat.
# Only the libraries and headers are built: no documentation, no tests.
# Jobs: BOARD_SYSROOT_JOBS, or one per processor.
usage() {
    cat <<'EOF'
usage: scripts/board_sysroot.sh SYSROOT

Makes (or finishes) a sysroot of the board's libraries in SYSROOT: the cross
compiler's C library and, built from Debian's source packages, ICU, libxml2,
nettle, libxcrypt, Berkeley DB 1.85 and googletest (for the board run's test
programs). Each part is built once and stamped
in SYSROOT/.stamps; a stopped run resumes at the first part not stamped.
Sources, builds and logs are kept in SYSROOT/.work. Jobs: BOARD_SYSROOT_JOBS,
or one per processor. Then:
  cmake -S . -B build-board -DCMAKE_TOOLCHAIN_FILE=cmake/powerpc-linux-gnu.cmake -DYLIB_SYSROOT=SYSROOT
  scripts/test.sh --board SYSROOT

  -h, --help   this text; fetches and builds nothing
EOF
}
bad() {
    echo "board_sysroot.sh: $1 (see --help)" >&2
    exit 2
}
set -u
# Every argument is read before anything is made.
sysroot=""
for arg in "$@"; do
    case $arg in
    -h|--help) usage; exit 0 ;;
    -*) bad "unknown option $arg" ;;
    *) [ -z "$sysroot" ] || bad "one sysroot only, not also $arg"
       sysroot=$arg ;;
    esac
done
[ -n "$sysroot" ] || bad "the sysroot folder is missing"
for tool in powerpc-linux-gnu-gcc powerpc-linux-gnu-g++ apt-get dpkg-source gcc g++ make cmake perl wget; do
    if ! command -v $tool >/dev/null 2>&1; then
        echo "board_sysroot: $tool is missing (scripts/setup.sh installs it)"
        exit 1
    fi
done
if [ ! -e /usr/powerpc-linux-gnu/lib/libc.so.6 ]; then
    echo "board_sysroot: /usr/powerpc-linux-gnu holds no C library (libc6-dev-powerpc-cross, which scripts/setup.sh installs)"
    exit 1
fi
set -e
mkdir -p "$sysroot"
sysroot=$(cd "$sysroot" && pwd)
work=$sysroot/.work
stamps=$sysroot/.stamps
mkdir -p "$work/logs" "$work/src" "$stamps"
jobs=${BOARD_SYSROOT_JOBS:-$(nproc)}
cross=powerpc-linux-gnu
build_triplet=$(gcc -dumpmachine)
. /etc/os-release
suite=${VERSION_CODENAME:?the release of this machine has no code name}

# The sources of this machine's release (and its updates), through lists
# and a cache of our own.
apt_dir=$work/apt
apt_options() {
    echo "-o Dir::Etc::SourceList=$apt_dir/sources.list -o Dir::Etc::SourceParts=/dev/null" \
         "-o Dir::Etc::Parts=$apt_dir/apt.conf.d -o Dir::Etc::Preferences=$apt_dir/preferences" \
         "-o Dir::Etc::PreferencesParts=$apt_dir/preferences.d -o Dir::State::Lists=$apt_dir/lists" \
         "-o Dir::Cache=$apt_dir/cache -o Debug::NoLocking=1 -o APT::Sandbox::User=root"
}
fetch_lists() {
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" \
             "$apt_dir/apt.conf.d" "$apt_dir/preferences.d"
    keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    {
        echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian $suite main"
        echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian $suite-updates main"
        echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian-security $suite-security main"
    } >"$apt_dir/sources.list"
    # shellcheck disable=SC2046
    apt-get $(apt_options) update
}

# The unpacked source of PACKAGE, with Debian's patches applied, in
# $work/src/PACKAGE (fetched again when an earlier fetch did not finish).
fetch_source() {
    rm -rf "$work/src/$1" "$work/src/$1.part"
    mkdir -p "$work/src/$1.part"
    # shellcheck disable=SC2046
    (cd "$work/src/$1.part" && apt-get $(apt_options) source "$1")
    for dir in "$work/src/$1.part"/*/; do
        mv "$dir" "$work/src/$1"
    done
    rm -rf "$work/src/$1.part"
    # Debian's patches leave some inputs of the generated build files newer
    # than those files (configure.ac than configure), and make would then
    # remake them with autoconf and automake, which this needs no more than
    # the package does: the generated files are made newer, in their order.
    find "$work/src/$1" -name aclocal.m4 -exec touch {} +
    find "$work/src/$1" \( -name configure -o -name config.h.in -o -name stamp-h.in \) -exec touch {} +
    find "$work/src/$1" -name Makefile.in -exec touch {} +
}

# The cross compilers find the sysroot's headers and libraries (the
# dependencies built before) through --sysroot.
cross_env() {
    CC="$cross-gcc --sysroot=$sysroot" CXX="$cross-g++ --sysroot=$sysroot" \
    PKG_CONFIG_SYSROOT_DIR=$sysroot PKG_CONFIG_LIBDIR=$sysroot/usr/lib/pkgconfig \
    PKG_CONFIG_PATH= "$@"
}
# Libtool's archives name the libraries by their place on the board, which
# on this machine are this machine's: a link through them would take those.
drop_la() {
    find "$sysroot/usr/lib" -maxdepth 1 -name '*.la' -delete
}
configure_cross() {
    cross_env "$@" --host=$cross --build="$build_triplet" --prefix=/usr --libdir=/usr/lib
}

part_libc() {
    # The loader where the board has it, the rest where the compilers look.
    mkdir -p "$sysroot/lib" "$sysroot/usr/lib" "$sysroot/usr/include"
    cp -a /usr/powerpc-linux-gnu/include/. "$sysroot/usr/include/"
    cp -a /usr/powerpc-linux-gnu/lib/. "$sysroot/usr/lib/"
    cp -a /usr/powerpc-linux-gnu/lib/ld.so.1 "$sysroot/lib/"
    # The C library's linker scripts name their libraries by absolute paths
    # of this machine (/usr/powerpc-linux-gnu/lib): here they are in /usr/lib.
    for script in $(grep -l 'GNU ld script' "$sysroot"/usr/lib/*.so); do
        sed -i 's|/usr/powerpc-linux-gnu/lib/|/usr/lib/|g' "$script"
    done
}

part_icu() {
    fetch_source icu
    src=$work/src/icu/source
    version=$(sed -n 's/^#define U_ICU_VERSION "\(.*\)"$/\1/p' "$src/common/unicode/uvernum.h")
    # The cross build runs ICU's tools (icupkg, pkgdata, genrb) of its own
    # version for this machine: those this machine has installed
    # (icu-devtools), of the same source, stand in the "host build" it asks
    # for, so ICU is compiled once, for the board.
    host_version=$(pkg-config --modversion icu-uc)
    if [ "$host_version" != "$version" ]; then
        echo "this machine's ICU is $host_version, the source's $version: the tools do not fit"
        return 1
    fi
    tools=$work/icu-tools
    rm -rf "$tools" "$work/icu-board"
    mkdir -p "$tools/config" "$tools/bin" "$tools/lib" "$work/icu-board"
    for tool in icupkg pkgdata genrb genccode gencmn gencnval genbrk gencfu gendict gennorm2 \
                gensprep makeconv; do
        ln -s "$(command -v $tool || echo /usr/sbin/$tool)" "$tools/bin/$tool"
        [ -x "$tools/bin/$tool" ]
    done
    {
        echo "CROSS_ICU_VERSION=$version"
        echo "TOOLEXEEXT="
        echo 'TOOLBINDIR=$(cross_buildroot)/bin'
        echo 'TOOLLIBDIR=$(cross_buildroot)/lib'
        echo "INVOKE="
        echo "PKGDATA_INVOKE="
    } >"$tools/config/icucross.mk"
    : >"$tools/config/icucross.inc"
    # The data goes in as one archive file (ICU then looks for it in
    # /usr/share/icu/<version>, compiled into libicuuc), not in libicudata:
    # that library would be written by this machine's genccode, which puts
    # the data out as 32-bit words in this machine's byte order, and the
    # board's assembler would store each word reversed.
    (cd "$work/icu-board" && configure_cross "$src/configure" --with-cross-build="$tools" \
        --with-data-packaging=archive \
        --disable-tests --disable-samples --disable-extras --disable-tools \
        && make -j"$jobs" && make install DESTDIR="$sysroot")
    # ICU's build packs the archive again with this machine's pkgdata, which
    # writes the archive's own header and table of contents in this
    # machine's byte order around the board's items: what is installed is
    # the source's archive converted whole by icupkg instead.
    data=$sysroot/usr/share/icu/$version/icudt${version%%.*}b.dat
    rm -f "$data"
    "$tools/bin/icupkg" -tb "$src"/data/in/icudt"${version%%.*}"l.dat "$data"
    # The installed data is what the board reads: its header (size, then the
    # magic bytes da 27, then the data's info, whose first flag byte says big
    # endian and the next ASCII) must be the board's, and libicuuc must look
    # in its folder.
    header=$(od -An -tx1 -N10 "$data" | tr -d ' \n')
    case $header in
    ????da27????????0100) ;;
    *) echo "$data is not big-endian ICU data (its header: $header)"; return 1 ;;
    esac
    grep -q "/usr/share/icu/$version" "$sysroot/usr/lib/libicuuc.so.$version"
    drop_la
    rm -rf "$tools" "$work/icu-board"
}

part_libxml2() {
    fetch_source libxml2
    rm -rf "$work/libxml2"
    mkdir -p "$work/libxml2"
    (cd "$work/libxml2" && configure_cross "$work/src/libxml2/configure" \
        --without-python --without-lzma --without-zlib --without-icu --without-readline \
        --without-history --without-debug --disable-static \
        && make -j"$jobs" libxml2.la \
        && make install-libLTLIBRARIES install-pkgconfigDATA install-m4dataDATA \
             install-confexecDATA DESTDIR="$sysroot" \
        && make -C include install DESTDIR="$sysroot")
    drop_la
    rm -rf "$work/libxml2"
}

part_nettle() {
    fetch_source nettle
    rm -rf "$work/nettle"
    mkdir -p "$work/nettle"
    # Hashes and ciphers alone: the public-key half needs GMP, which nothing
    # of ours uses.
    (cd "$work/nettle" && configure_cross "$work/src/nettle/configure" \
        --disable-public-key --disable-documentation --disable-openssl --disable-static \
        && make -j"$jobs" && make install DESTDIR="$sysroot")
    drop_la
    rm -rf "$work/nettle"
}

part_libxcrypt() {
    # Debian's source of libxcrypt is its repository's, without the
    # generated configure script (which needs autoconf, automake and libtool
    # to make). The library is small and its build plain: the answers of
    # configure for the board's C library, the generators its makefile runs
    # (Perl), one compile per source and a link with its symbol versions.
    # The new interface alone (libcrypt.so.2, versions from XCRYPT_2.0), as
    # a program built today links it; no obsolete DES calls.
    fetch_source libxcrypt
    src=$work/src/libxcrypt
    out=$work/libxcrypt
    rm -rf "$out"
    mkdir -p "$out"
    cat >"$out/config.h" <<'EOF_CONFIG'
#define alignof _Alignof
#define alignas _Alignas
#define ENDIANNESS_IS_BIG 1
#define ENDIANNESS_IS_LITTLE 0
#define ENDIANNESS_IS_PDP 0
#define HAVE_FCNTL_H 1
#define HAVE_STDBOOL_H 1
#define HAVE_SYS_CDEFS_H 1
#define HAVE_SYS_CDEFS_BEGIN_END_DECLS 1
#define HAVE_SYS_CDEFS_THROW 1
#define HAVE_SYS_RANDOM_H 1
#define HAVE_SYS_SYSCALL_H 1
#define HAVE_SYS_TYPES_H 1
#define HAVE_SYS_STAT_H 1
#define HAVE_SYS_PARAM_H 1
#define HAVE_UNISTD_H 1
#define HAVE_ENDIAN_H 1
#define HAVE_STDINT_H 1
#define HAVE_INTTYPES_H 1
#define HAVE_EXPLICIT_BZERO 1
#define HAVE_GETENTROPY 1
#define HAVE_GETRANDOM 1
#define HAVE_OPEN64 1
#define HAVE_SYSCALL 1
#define HAVE_MAX_ALIGN_T 1
#define HAVE_STATIC_ASSERT_IN_ASSERT_H 1
#define HAVE_FUNC_ATTRIBUTE_SYMVER 1
#define HAVE_SYMVER 1
#define SYMVER_FLOOR XCRYPT_2.0
#define ENABLE_FAILURE_TOKENS 1
#define ENABLE_OBSOLETE_API 0
#define ENABLE_OBSOLETE_API_ENOSYS 0
#define PACKAGE_VERSION "4.4.33"
EOF_CONFIG
    scripts=$src/build-aux/scripts
    hashes=$(perl "$scripts/expand-selected-hashes" "$src/lib/hashes.conf" all)
    (cd "$out" \
        && LC_ALL=C perl -I"$scripts" "$scripts/gen-libcrypt-map" SYMVER_MIN=XCRYPT_2.0 \
             SYMVER_FLOOR=XCRYPT_2.0 COMPAT_ABI=no "$src/lib/libcrypt.map.in" >libcrypt.map \
        && LC_ALL=C perl -I"$scripts" "$scripts/gen-crypt-hashes-h" "$src/lib/hashes.conf" \
             "$hashes" >crypt-hashes.h \
        && LC_ALL=C perl -I"$scripts" "$scripts/gen-crypt-symbol-vers-h" yes SYMVER_MIN=XCRYPT_2.0 \
             SYMVER_FLOOR=XCRYPT_2.0 COMPAT_ABI=no "$src/lib/libcrypt.map.in" >crypt-symbol-vers.h \
        && LC_ALL=C perl -I"$scripts" "$scripts/gen-crypt-h" "$src/lib/crypt.h.in" config.h \
             "$src/lib/hashes.conf" "$hashes" >crypt.h \
        && LC_ALL=C perl -I"$scripts" "$scripts/gen-crypt-h" "$src/lib/xcrypt.h.in" config.h >xcrypt.h)
    objects=""
    for source in "$src"/lib/alg-*.c "$src"/lib/crypt*.c "$src"/lib/util-*.c; do
        case $source in
        */crypt-des-obsolete.c|*/alg-yescrypt-platform.c|*/alg-yescrypt-ref.c) continue ;;
        esac
        object=$out/$(basename "$source" .c).o
        $cross-gcc --sysroot="$sysroot" -O2 -fPIC -DHAVE_CONFIG_H -DIN_LIBCRYPT -I"$out" -I"$src/lib" \
            -c "$source" -o "$object"
        objects="$objects $object"
    done
    # shellcheck disable=SC2086
    $cross-gcc --sysroot="$sysroot" -shared -Wl,-soname,libcrypt.so.2 \
        -Wl,--version-script,"$out/libcrypt.map" -o "$out/libcrypt.so.2" $objects
    cp "$out/libcrypt.so.2" "$sysroot/usr/lib/libcrypt.so.2"
    ln -sf libcrypt.so.2 "$sysroot/usr/lib/libcrypt.so"
    cp "$out/crypt.h" "$sysroot/usr/include/crypt.h"
    mkdir -p "$sysroot/usr/lib/pkgconfig"
    printf 'prefix=/usr\nlibdir=/usr/lib\nincludedir=/usr/include\n\nName: libxcrypt\nDescription: Extended crypt library\nVersion: 4.4.33\nLibs: -L${libdir} -lcrypt\nCflags: -I${includedir}\n' \
        >"$sysroot/usr/lib/pkgconfig/libxcrypt.pc"
    rm -rf "$out"
}

part_googletest() {
    # The test programs of the board run link gtest and gmock.
    fetch_source googletest
    rm -rf "$work/googletest"
    cmake -S "$work/src/googletest" -B "$work/googletest" -DCMAKE_SYSTEM_NAME=Linux \
        -DCMAKE_SYSTEM_PROCESSOR=powerpc -DCMAKE_C_COMPILER=$cross-gcc -DCMAKE_CXX_COMPILER=$cross-g++ \
        -DCMAKE_SYSROOT="$sysroot" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
        -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
    cmake --build "$work/googletest" -j "$jobs"
    DESTDIR=$sysroot cmake --install "$work/googletest"
    rm -rf "$work/googletest"
}

part_db1() {
    # Berkeley DB 1.85 is the C library's old db folder; Debian's package
    # builds it with a makefile of its own, but the upstream part alone is
    # enough for the one shared library under its old name. The Debian part
    # is not needed (and the archive does not always have it), so only the
    # upstream tarball is fetched and checked against the source's list.
    rm -rf "$work/src/db1-compat" "$work/db1"
    mkdir -p "$work/src/db1-compat" "$work/db1"
    # shellcheck disable=SC2046
    line=$(apt-get $(apt_options) source --print-uris db1-compat | grep "orig.tar")
    uri=$(echo "$line" | sed "s/^'\([^']*\)'.*/\1/")
    sum=$(echo "$line" | sed 's/.*SHA256://')
    wget -q -O "$work/db1/orig.tar.gz" "$uri"
    echo "$sum  $work/db1/orig.tar.gz" | sha256sum -c -
    tar xzf "$work/db1/orig.tar.gz" -C "$work/src/db1-compat"
    db=$work/src/db1-compat/db
    objects=""
    for source in "$db"/btree/*.c "$db"/db/*.c "$db"/hash/*.c "$db"/mpool/*.c "$db"/recno/*.c; do
        object=$work/db1/$(basename "$source" .c).o
        $cross-gcc --sysroot="$sysroot" -O2 -fPIC -D__DBINTERFACE_PRIVATE -DUSE_LIBDB1 \
            -D_GNU_SOURCE -I"$db" -include "$db/compat.h" -w -c "$source" -o "$object"
        objects="$objects $object"
    done
    # shellcheck disable=SC2086
    $cross-gcc --sysroot="$sysroot" -shared -Wl,-soname,libdb1.so.2 -o "$work/db1/libdb1.so.2" $objects
    cp "$work/db1/libdb1.so.2" "$sysroot/usr/lib/libdb1.so.2"
    rm -rf "$work/db1"
}

# part NAME: runs part_NAME unless it is stamped, its output in a log.
part() {
    if [ -e "$stamps/$1" ]; then
        echo "board_sysroot: $1 is there"
        return 0
    fi
    log=$work/logs/$1.log
    echo "board_sysroot: building $1 (log: $log)"
    start=$(date +%s)
    # Not in a condition: there the shell would ignore set -e in the part.
    set +e
    (set -e; "part_$1") >"$log" 2>&1
    status=$?
    set -e
    if [ $status -ne 0 ]; then
        tail -n 30 "$log"
        echo "board_sysroot: $1 failed (the whole log: $log)"
        exit 1
    fi
    touch "$stamps/$1"
    echo "board_sysroot: $1 done in $(( $(date +%s) - start )) s"
}

part libc
if [ ! -e "$stamps/icu" ] || [ ! -e "$stamps/libxml2" ] || [ ! -e "$stamps/nettle" ] \
   || [ ! -e "$stamps/libxcrypt" ] || [ ! -e "$stamps/db1" ] || [ ! -e "$stamps/googletest" ]; then
    echo "board_sysroot: reading the source lists of $suite"
    fetch_lists >"$work/logs/lists.log" 2>&1 || {
        tail -n 20 "$work/logs/lists.log"; echo "board_sysroot: the source lists could not be read"; exit 1; }
fi
# ICU first: it takes the longest.
part icu
part db1
part nettle
part libxcrypt
part libxml2
part googletest
echo "board_sysroot: $sysroot is whole"
