// Running one rc script of a service with its action word.
#pragma once

namespace ylib::svc {

// Runs the script with the one argument and waits: its exit status, or -1
// when it cannot be run (missing, not executable, or the run failed). A
// missing script is tested before the run because the runner answers 255 for
// it, which is also a real exit status.
int RunRcScript(const char *szScript, const char *szAction);

} // namespace ylib::svc
