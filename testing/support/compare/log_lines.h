// Looking for one system-log line that says several things at once, such as
// an operation's name and its message around a line number the test does not
// know.
#pragma once

#include <string>
#include <vector>

#include "testing/support/root/fixture.h"

namespace ylib_testing {

// Waits for one line that holds every text; false when none came in time.
bool logLineHas(const SyslogCapture &log, const std::vector<std::string> &texts);

} // namespace ylib_testing
