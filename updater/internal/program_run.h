// Running the system's own tools (mv, cp, rm, mkdir, mount, umount) on paths
// that come from the patch, the volume option or the disk: each path is one
// argument of its own, so blanks or shell characters in a folder name stay
// part of the name and never start anything else.
#pragma once

#include <string>
#include <vector>

namespace updt {

// Runs argv[0] (a full path, no search) with argv in the current directory,
// standard streams on /dev/null, and waits. Exit status 0-255; -1 when it
// could not be run, ended by a signal or the wait failed.
int RunProgram(const std::vector<std::string> &argv);

// The call written out as one line, for log lines only.
std::string CommandText(const std::vector<std::string> &argv);

} // namespace updt
