// A "/bin/mount" stand-in for the callers that remount a mounted folder in
// place: each call is recorded (arguments one per line), a remount (an "-o"
// option list holding "remount") exits with the status the test set, and
// every other mount is handed to the machine's own mount program, so the
// bind mounts other stand-ins make through "/bin/mount" still happen.
#pragma once

#include <string>
#include <vector>

#include "testing/support/root/fixture.h"

namespace ylib_testing {

// Installs the stand-in at "/bin/mount"; remounts exit 0 until told
// otherwise.
StandinProgram installMount();

// From now on a remount exits with this status (0 to 255) and changes
// nothing.
void setRemountStatus(int status);

// The arguments (without argv[0]) of the remounts so far, in order.
std::vector<std::vector<std::string>> remounts(const StandinProgram &mount);

}  // namespace ylib_testing
