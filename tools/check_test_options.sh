#!/bin/sh
# scripts/test.sh answers --help and refused options at once, without a
# package tool or a build: the tools it could start are recorders first
# on the path, and none may have been called.
#   check_test_options.sh <source folder>
set -u
top=$1
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
for tool in apt-get apt-cache dpkg-query sudo cmake ctest make; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/called"\nexit 1\n' "$tool" "$fake" >"$fake/$tool"
    chmod 755 "$fake/$tool"
done
status=0
# The exit status, a line the output must hold, and the options.
while IFS='|' read -r want pattern options; do
    # shellcheck disable=SC2086
    out=$(PATH="$fake:$PATH" sh "$top/scripts/test.sh" $options 2>&1)
    rc=$?
    if [ $rc -ne "$want" ] || ! printf '%s\n' "$out" | grep -q -- "$pattern"; then
        echo "test.sh $options: exit status $rc (want $want), output:"
        printf '%s\n' "$out"
        status=1
    fi
done <<'EOF'
0|^usage: scripts/test.sh |--help
0|^usage: scripts/test.sh |-h
0|Modules:.* shares |--normal --help
2|unknown option --bogus|--bogus
2|takes one of:.* core |--module nosuch
2|takes one of:|--module
EOF
if [ -e "$fake/called" ]; then
    echo "test.sh started tools while it answered its options:"
    cat "$fake/called"
    status=1
fi
[ $status -eq 0 ] && echo "test.sh answers its options without installing or building"
exit $status
