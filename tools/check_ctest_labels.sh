#!/bin/sh
# Every ctest label that README.md, tests/README.md or scripts/test.sh
# names, and each module's, selects its cases: every case of a module's
# test program carries the module's label, old_kernel marks exactly the cases run again as on the
# board's old kernel (each under its module's label too), and no program
# that is not built hides behind one.
#   check_ctest_labels.sh <source folder> <build folder>
set -u
src=$1
build=$2
# ctest writes its log into the tree even when it only lists: a tmpfs of
# this throw-away root takes it, so the run that started this check keeps
# its own.
mount -t tmpfs tmpfs "$build/Testing" || exit 1
# The modules as the test script knows them (its --help lists them).
modules=$(sh "$src/scripts/test.sh" --help | sed -n 's/^ *Modules://p')
[ -n "$modules" ] || { echo "scripts/test.sh --help lists no module"; exit 1; }
named=$(cat "$src/README.md" "$src/tests/README.md" "$src/scripts/test.sh" |
    grep -o -- '-L [a-z_]*' | cut -c4- | sort -u | tr '\n' ' ')
ctest --test-dir "$build" --show-only=json-v1 2>/dev/null |
    python3 -c '
import json, sys
modules, named = sys.argv[1].split(), sys.argv[2].split()
tests = json.load(sys.stdin)["tests"]
labels = {}
for t in tests:
    for p in t.get("properties", []):
        if p["name"] == "LABELS":
            labels[t["name"]] = p["value"]
bad = []
for name in sorted(set(modules + named + ["old_kernel"])):
    chosen = [t for t, l in labels.items() if name in l]
    if not chosen:
        bad.append("ctest -L %s selects no case" % name)
    bad += ["ctest -L %s selects %s, a program that is not built" % (name, t)
            for t in chosen if t.endswith("_NOT_BUILT")]
for t in tests:
    for m in modules:
        if any(str(c).endswith("/tests/%s_tests" % m) for c in t.get("command", [])) \
                and m not in labels.get(t["name"], []):
            bad.append("%s runs %s_tests without the label %s" % (t["name"], m, m))
old = sorted(t["name"] for t in tests if t["name"].startswith("old_kernel."))
if not old:
    bad.append("no old_kernel.* case")
if sorted(t for t, l in labels.items() if "old_kernel" in l) != old:
    bad.append("ctest -L old_kernel does not select exactly the old_kernel.* cases")
bad += ["%s has no module label besides old_kernel" % t
        for t in old if not set(labels.get(t, [])) & set(modules)]
print("\n".join(bad) if bad else "every label named selects its cases (%d labelled, %d old_kernel.*)"
      % (len(labels), len(old)))
sys.exit(1 if bad else 0)
' "$modules" "$named"
