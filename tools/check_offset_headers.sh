#!/bin/sh
# check_offset_headers.sh SOURCE_DIR
# Every public header that uses a file offset, struct stat or another type
# whose size 64-bit offsets change must refuse a caller built without them,
# for the board (32-bit PowerPC, where off_t would then be 4 bytes and
# struct stat 88 instead of 104): compiled alone, in C and in C++, it fails
# with its own message without -D_FILE_OFFSET_BITS=64 and compiles with it.
# Exit status 77 (skipped) without the cross compilers.
top=${1:?usage: check_offset_headers.sh SOURCE_DIR}
if ! command -v powerpc-linux-gnu-g++ >/dev/null 2>&1 ||
   ! command -v powerpc-linux-gnu-gcc >/dev/null 2>&1; then
    echo "the powerpc-linux-gnu compilers are missing: the check is skipped"
    exit 77
fi
headers=$(grep -lE '\b(off_t|ino_t|blkcnt_t|fsblkcnt_t|fsfilcnt_t|fpos_t|rlim_t)\b|struct (stat|statfs|statvfs|dirent|flock)\b' \
    "$top"/include/*.h)
if [ -z "$headers" ]; then
    echo "no public header uses a file offset: the search itself is wrong"
    exit 1
fi
status=0
for header in $headers; do
    name=$(basename "$header")
    for lang in c c++; do
        if [ $lang = c ]; then cc="powerpc-linux-gnu-gcc -std=c11"; else cc="powerpc-linux-gnu-g++ -std=c++20"; fi
        # The dependencies' headers after the cross compiler's own, as in the
        # board build without a sysroot.
        compile="$cc -x $lang -fsyntax-only -Wall -Werror -I$top/include -idirafter /usr/include -"
        out=$(printf '#include "%s"\n' "$name" | $compile 2>&1)
        if [ $? -eq 0 ] || ! echo "$out" | grep -q "needs 64-bit file offsets"; then
            echo "$name ($lang): a caller without 64-bit offsets is not refused"
            echo "$out"
            status=1
        fi
        out=$(printf '#include "%s"\n' "$name" | $compile -D_FILE_OFFSET_BITS=64 2>&1)
        if [ $? -ne 0 ]; then
            echo "$name ($lang): does not compile with 64-bit offsets"
            echo "$out"
            status=1
        fi
    done
    [ $status -eq 0 ] && echo "$name refuses a caller without 64-bit offsets"
done
exit $status
