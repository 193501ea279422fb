// Whether this process is inside the throw-away root that sandbox_run
// builds, and the refusal of a test program that is not. Shared by the
// guard of the plain programs (root_guard.cpp) and that of the test
// programs (one_test.cpp).
#pragma once

namespace ylib_testing {

// The check the demo makes: the stand-in library's control folder exists
// and / is an overlay.
bool InsideThrowAwayRoot();

// Says why on standard error and ends the process with status 2. `what`
// names what was asked, "" for a plain start.
[[noreturn]] void RefuseOutsideRoot(const char *what);

} // namespace ylib_testing
