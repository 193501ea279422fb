#!/bin/sh
# Fails when a module includes another module's internal header: what two
# modules share lives in core/internal/ or in a header of its module meant
# for the others.
top=${1:-$(cd "$(dirname "$0")/.." && pwd)}
status=0
for module in core updater accounts storage shares services; do
    found=$(grep -rn '#include "\(core\|updater\|accounts\|storage\|shares\|services\)/internal/' \
        "$top/$module" --include='*.cpp' --include='*.h' |
        grep -v "\"$module/internal/" | grep -v '"core/internal/')
    if [ -n "$found" ]; then
        echo "$found"
        status=1
    fi
done
[ $status -eq 0 ] && echo "no module includes another module's internal header"
exit $status
