#!/bin/sh
# target_check.sh <build folder> [--each]   (--help: the usage)
# Builds the library and `updater` for the board, 32-bit big-endian PowerPC,
# through the toolchain file (cmake/powerpc-linux-gnu.cmake) with the
# project's warnings as errors, in "<build folder>-board".
# With YLIB_SYSROOT naming a sysroot of the board's libraries (ICU, libxml2,
# nettle, libcrypt, Berkeley DB 1.85) it is the whole build, linked. Without
# one, as on this machine, it falls back to compiling the objects against
# this machine's headers of the dependencies (YLIB_HOST_DEPENDENCY_HEADERS),
# without optimising or debug information, and links nothing. Either way the
# build's generators are built and run for this machine.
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
updater; without, it compiles the objects only. Jobs: TARGET_CHECK_JOBS, or
one per processor.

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
    set -- -DYLIB_HOST_DEPENDENCY_HEADERS=ON -DCMAKE_BUILD_TYPE=None
    targets="ylib updater_stages updater_lib updater"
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
# What came out is the board's: a 32-bit big-endian PowerPC object (ELF
# class 1, data 2, machine 20) and converter tables in big-endian order.
obj=$(find "$build/CMakeFiles/updater.dir" -name 'updater.cpp.o' | head -n 1)
elf=$(od -A n -t u1 -j 4 -N 2 "$obj" 2>/dev/null | tr -s ' ')
machine=$(od -A n -t u1 -j 18 -N 2 "$obj" 2>/dev/null | tr -s ' ')
if [ "$elf" != " 1 2" ] || [ "$machine" != " 0 20" ]; then
    echo "target_check: $obj is not a 32-bit big-endian PowerPC object"
    exit 1
fi
if ! ls "$build"/icu-data/icudt*b/*.cnv >/dev/null 2>&1; then
    echo "target_check: no converter tables in the board's byte order"
    exit 1
fi
end=$(date +%s)
units=$(grep -c 'Building CXX object' "$log")
echo "target_check: the library and updater compile for 32-bit big-endian PowerPC ($units units compiled, $((end - start)) s)"
