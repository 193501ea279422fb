#!/bin/sh
# Configures and builds one build folder. Shows a line per step of the
# build (its percentage, then what it builds); the compilers' messages and
# a failed configure's log come in full.
usage() {
    cat <<'EOF'
usage: scripts/build.sh FOLDER [--target TARGET]... [-DNAME=VALUE]...

Configures (RelWithDebInfo) and builds the tree in FOLDER, below the
source folder, with one job per processor.

  --target TARGET  build only TARGET (and what it needs); repeat for several;
                   without it the whole tree is built
  -DNAME=VALUE     a cmake setting, e.g. -DYLIB_TESTS=ON or
                   -DYLIB_SANITIZE=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  -h, --help       this text; configures and builds nothing
EOF
}
bad() {
    echo "build.sh: $1 (see --help)" >&2
    exit 2
}
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
case ${1:-} in
-h|--help) usage; exit 0 ;;
"") bad "the build folder is missing" ;;
-*) bad "the first argument is the build folder, not an option: $1" ;;
esac
dir=$1; shift
# The options are read whole before anything is made: the targets are
# taken out, the cmake settings stay in "$@", in their order.
targets=""
n=$#
while [ "$n" -gt 0 ]; do
    arg=$1; shift; n=$((n - 1))
    case $arg in
    -h|--help) usage; exit 0 ;;
    --target)
        [ "$n" -gt 0 ] || bad "--target needs a target"
        case $1 in ""|-*) bad "--target needs a target" ;; esac
        targets="$targets $1"; shift; n=$((n - 1)) ;;
    --target=?*) targets="$targets ${arg#--target=}" ;;
    -D?*) set -- "$@" "$arg" ;;
    *) bad "unknown option $arg" ;;
    esac
done
jobs=$(nproc 2>/dev/null || echo 2)
mkdir -p "$top/$dir"
log="$top/$dir/configure.log"
start=$(date +%s)
echo "build: configuring $dir"
if ! cmake -S "$top" -B "$top/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >"$log" 2>&1; then
    cat "$log"
    echo "build: configuring $dir FAILED"
    exit 1
fi
# What configure warns of (a test tool it could not fetch) still shows.
awk '/^CMake Warning/ { show = 1 } show { print } show && /^$/ { show = 0 }' "$log"
echo "build: building${targets:+$targets in} $dir with $jobs jobs"
# make's own lines are the progress: "[ 42%] Building CXX object ...". The
# status of the build comes back through a file, past the filter.
rc_file="$top/$dir/build.rc"
# One unit of the library can take minutes on a busy machine: a line every
# 30 s says the build still runs. The ticker ends with its pause, which
# holds no output open should it outlive it.
(
    pause=""
    trap 'kill "$pause" 2>/dev/null; exit 0' TERM
    while :; do
        sleep 30 >/dev/null 2>&1 &
        pause=$!
        wait "$pause"
        echo "build: still building, $(($(date +%s) - start)) s"
    done
) &
ticker=$!
{
    rc=0
    # shellcheck disable=SC2086
    cmake --build "$top/$dir" -j "$jobs" ${targets:+--target $targets} -- --no-print-directory || rc=$?
    echo $rc >"$rc_file"
} | sed -u -n -e 's#^\(\[ *[0-9]*%\]\) Building \(C\|CXX\) object #\1 compiling #p' -e t \
               -e '/^\[ *[0-9]*%\] Building/d' -e '/^\[ *[0-9]*%\]/p'
kill "$ticker" 2>/dev/null || true
wait "$ticker" 2>/dev/null || true
rc=$(cat "$rc_file" 2>/dev/null || echo 1)
rm -f "$rc_file"
end=$(date +%s)
if [ "$rc" -ne 0 ]; then
    echo "build: building $dir FAILED after $((end - start)) s"
    exit 1
fi
echo "build: $dir built in $((end - start)) s"
