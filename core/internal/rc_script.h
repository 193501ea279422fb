// Running one rc script of a service with its action word, and the other
// programs the service controls run, with the same "cannot be run" rule.
#pragma once

#include <initializer_list>

namespace ylib::rc {

// The folder of the rc scripts.
inline constexpr const char *kRcDir = "/usr/zelk/etc/rc.d/";

// Runs the program (a path) with up to four arguments and waits: its exit
// status, or -1 when it cannot be run (missing, not executable, or the run
// failed). A missing program is tested before the run because the runner
// answers 255 for it, which is also a real exit status.
int RunProgram(const char *szProg, std::initializer_list<const char *> args);

// RunProgram with the one action argument.
int RunRcScript(const char *szScript, const char *szAction);

// RunRcScript of a script of the rc folder named by its file name.
int RunRcScriptNamed(const char *szName, const char *szAction);

} // namespace ylib::rc
