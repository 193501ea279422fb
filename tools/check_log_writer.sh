#!/bin/sh
# Fails when a product source calls syslog or vsyslog without including
# core/internal/log.h before the call: the header's macros make those calls
# the escaping writer's, and a caller without it would write what peers
# sent (names, paths, texts with "\n<13>") raw into the system log.
top=${1:-$(cd "$(dirname "$0")/.." && pwd)}
grep -rlE '(^|[^A-Za-z0-9_])v?syslog[[:space:]]*\(' \
    "$top/core" "$top/updater" "$top/accounts" "$top/storage" "$top/shares" "$top/services" \
    --include='*.cpp' --include='*.c' --include='*.h' | grep -vx "$top/core/internal/log.h" |
    xargs awk '
        function verdict() {
            if (call) { print file ":" call ": calls syslog without including core/internal/log.h first"; bad = 1 }
        }
        FNR == 1 { verdict(); file = FILENAME; ok = 0; call = 0 }
        /^[[:space:]]*#[[:space:]]*include[[:space:]]*"core\/internal\/log\.h"/ { if (!call) ok = 1 }
        /(^|[^A-Za-z0-9_])v?syslog[[:space:]]*\(/ && !/^[[:space:]]*\/\// { if (!ok && !call) call = FNR }
        END {
            verdict()
            if (!bad) print "every product source that logs goes through the escaping writer"
            exit bad
        }'
