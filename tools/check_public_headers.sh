#!/bin/sh
# check_public_headers.sh SOURCE_DIR
# Every public header compiles alone, included first by a caller in strict
# ISO C11 (no GNU or POSIX names switched on for it) and in C++20: a header
# that leans on a type its caller happened to include before it (key_t,
# mode_t...) fails here instead of in a caller's build.
top=${1:?usage: check_public_headers.sh SOURCE_DIR}
cc=${CC:-cc}
cxx=${CXX:-c++}
status=0
count=0
for header in "$top"/include/*.h; do
    name=$(basename "$header")
    count=$((count + 1))
    # C++ has no flexible array members: the records that end in one are C's,
    # so C++ is checked without -pedantic.
    for compile in "$cc -std=c11 -pedantic-errors -x c" "$cxx -std=c++20 -x c++"; do
        out=$(printf '#include "%s"\n' "$name" |
              $compile -fsyntax-only -Wall -Wextra -Werror -D_FILE_OFFSET_BITS=64 -I"$top/include" - 2>&1)
        if [ $? -ne 0 ]; then
            echo "$name does not compile alone ($compile)"
            echo "$out"
            status=1
        fi
    done
done
if [ $count -eq 0 ]; then
    echo "no public header found in $top/include"
    exit 1
fi
[ $status -eq 0 ] && echo "all $count public headers compile alone in C11 and C++20"
exit $status
