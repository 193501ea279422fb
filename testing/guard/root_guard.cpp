// Linked into the programs the tests start that are not test programs
// (group_probe): before main, the program makes sure it is inside the
// throw-away root that sandbox_run builds. Tests write /etc, /dev and
// /volume1 at their literal paths; started directly on this machine, as
// root, they would write its own. The test programs have their own guard
// (one_test.cpp), which also lets the cases that touch no system file run
// outside, as the board run does under qemu-ppc.
#include "testing/guard/root_check.h"

namespace {

// Runs while static objects are built, before main.
const bool gInsideRoot = [] {
    if (!ylib_testing::InsideThrowAwayRoot())
        ylib_testing::RefuseOutsideRoot("");
    return true;
}();

} // namespace
