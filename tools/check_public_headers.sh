#!/bin/sh
# check_public_headers.sh SOURCE_DIR
# Every public header compiles alone, included first by a caller in strict
# ISO C11 (no GNU or POSIX names switched on for it): a header that leans
# on a type its caller happened to include before it (key_t, mode_t...)
# fails here instead of in a caller's build. C alone: a C compile of a
# header is a fraction of a C++ one, and the C++ sources include them all.
top=${1:?usage: check_public_headers.sh SOURCE_DIR}
cc=${CC:-cc}
status=0
count=0
for header in "$top"/include/*.h; do
    name=$(basename "$header")
    count=$((count + 1))
    out=$(printf '#include "%s"\n' "$name" |
          $cc -std=c11 -pedantic-errors -x c -fsyntax-only -Wall -Wextra -Werror \
              -D_FILE_OFFSET_BITS=64 -I"$top/include" - 2>&1)
    if [ $? -ne 0 ]; then
        echo "$name does not compile alone in strict C11"
        echo "$out"
        status=1
    fi
done
if [ $count -eq 0 ]; then
    echo "no public header found in $top/include"
    exit 1
fi
[ $status -eq 0 ] && echo "all $count public headers compile alone in strict C11"
exit $status
