#!/bin/sh
# target_check.sh <build folder> [--each]   (--help: the usage)
# Builds the library and `updater` for the board, 32-bit big-endian PowerPC,
# through the toolchain file (cmake/powerpc-linux-gnu.cmake) with the
# project's warnings as errors, in "<build folder>-board".
# It compiles with the release flags (RelWithDebInfo), whose optimiser
# finds what an unoptimised compile does not (sizes past a 32-bit size_t).
# With YLIB_SYSROOT naming a sysroot of the board's libraries (ICU, libxml2,
# nettle, libcrypt, Berkeley DB 1.85, and the C library) it is the whole
# build, linked. Without one, as on this machine, it compiles against this
# machine's headers of the dependencies (YLIB_HOST_DEPENDENCY_HEADERS) and
# links the updater against the cross compiler's own C library, C++ runtime
# and librt with the unresolved symbols left standing; then every symbol
# still unresolved must be one that this machine's builds of the
# dependencies export (their names are the same on every architecture).
# Anything else unresolved (a symbol of libatomic, of the C library, one of
# our own never defined) fails the check, as it would fail the board's link.
# Either way the build's generators are built and run for this machine.
# Without --each the library compiles in its unity units (64 sources each);
# with --each every source alone, which also shows a source that compiles
# only beside its neighbours (several times the time).
# Jobs: TARGET_CHECK_JOBS, or one per processor.
usage() {
    cat <<'EOF'
usage: scripts/target_check.sh FOLDER [--each]

Compiles the library and updater for the board (32-bit big-endian PowerPC,
warnings as errors) in FOLDER-board, below the source folder. With
YLIB_SYSROOT set to a sysroot of the board's libraries it builds and links
updater; without, it links updater with the dependencies' symbols left
unresolved and fails on any other. Jobs: TARGET_CHECK_JOBS, or one per
processor.

  --each       every source compiled alone instead of in unity units
  -h, --help   this text; configures and builds nothing
EOF
}
bad() {
    echo "target_check.sh: $1 (see --help)" >&2
    exit 2
}
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
# Every argument is read before anything is made.
folder=""
each=""
for arg in "$@"; do
    case $arg in
    -h|--help) usage; exit 0 ;;
    --each) each=--each ;;
    -*) bad "unknown option $arg" ;;
    *) [ -z "$folder" ] || bad "one build folder only, not also $arg"
       folder=$arg ;;
    esac
done
[ -n "$folder" ] || bad "the build folder is missing"
build=$top/$folder-board
if ! command -v powerpc-linux-gnu-g++ >/dev/null 2>&1; then
    echo "target_check: powerpc-linux-gnu-g++ is missing (scripts/setup.sh installs it)"
    exit 1
fi
jobs=${TARGET_CHECK_JOBS:-$(nproc 2>/dev/null || echo 2)}
unity=ON
[ "$each" = --each ] && unity=OFF
if [ -n "${YLIB_SYSROOT:-}" ]; then
    set -- -DYLIB_SYSROOT="$YLIB_SYSROOT" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    targets="updater"
else
    # A check that nothing runs: the release optimiser without the debug
    # information, which is a quarter of each unit's compile.
    set -- -DYLIB_HOST_DEPENDENCY_HEADERS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"
    targets="updater"
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
start=$(date +%s)
if ! cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/powerpc-linux-gnu.cmake" \
        -DYLIB_UNITY_BUILD=$unity "$@" >"$log" 2>&1; then
    cat "$log"
    echo "target_check: the build for 32-bit big-endian PowerPC does not configure"
    exit 1
fi
# shellcheck disable=SC2086
if ! cmake --build "$build" -j "$jobs" --target $targets -- --no-print-directory >"$log" 2>&1; then
    grep -v '^\[ *[0-9]*%\]' "$log"
    echo "target_check: the library and updater do not compile for 32-bit big-endian PowerPC"
    exit 1
fi
# What came out is the board's: a 32-bit big-endian PowerPC program (ELF
# class 1, data 2, machine 20) and converter tables in big-endian order.
obj=$build/updater
elf=$(od -A n -t u1 -j 4 -N 2 "$obj" 2>/dev/null | tr -s ' ')
machine=$(od -A n -t u1 -j 18 -N 2 "$obj" 2>/dev/null | tr -s ' ')
if [ "$elf" != " 1 2" ] || [ "$machine" != " 0 20" ]; then
    echo "target_check: $obj is not a 32-bit big-endian PowerPC program"
    exit 1
fi
if ! ls "$build"/icu-data/icudt*b/*.cnv >/dev/null 2>&1; then
    echo "target_check: no converter tables in the board's byte order"
    exit 1
fi
if [ -z "${YLIB_SYSROOT:-}" ]; then
    # What this machine's dependencies export, by name.
    exported=$(mktemp)
    trap 'rm -f "$log" "$exported"' EXIT
    for lib in libicuuc.so libicui18n.so libicudata.so libxml2.so libnettle.so libcrypt.so libdb1.so.2; do
        file=$(cc -print-file-name="$lib")
        if [ ! -e "$file" ]; then
            echo "target_check: this machine has no $lib to check the link against (scripts/setup.sh installs it)"
            exit 1
        fi
        nm -D --defined-only "$file" | awk 'NF == 3 { sub(/@.*/, "", $3); print $3 }'
    done | sort -u >"$exported"
    # The updater's symbols that no library linked resolved: those without a
    # version (a symbol the C library or libatomic resolved carries one).
    left=$(powerpc-linux-gnu-nm -D --undefined-only "$build/updater" |
           awk '$1 == "U" && $2 !~ /@/ { print $2 }' | sort -u | comm -23 - "$exported")
    if [ -n "$left" ]; then
        echo "$left"
        echo "target_check: the updater does not link for the board: the symbols above are no dependency's"
        exit 1
    fi
fi
end=$(date +%s)
units=$(grep -c 'Building CXX object' "$log")
echo "target_check: the library and updater compile and link for 32-bit big-endian PowerPC ($units units compiled, $((end - start)) s)"
