// What the operations that drive the platform's storage tools (mdadm, the
// LVM tools, dmsetup, umount, rm) share: the run itself, started directly
// with separate arguments and its output on /dev/null, and the checks a
// path or name taken from a listing or a caller passes before it becomes
// one of those arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ylib::tool {

// Runs argv[0] (a full path) with argv, standard streams on /dev/null, and
// waits: the exit code 0-255; -1 when it could not be started, ended by a
// signal or the wait failed.
int Run(const std::vector<std::string> &argv);

// As Run, with the text on the program's standard input (a program that
// stops reading early does not fail the run by itself).
int RunWithInput(const std::vector<std::string> &argv, std::string_view input);

// A device path a tool may be given: "/dev/" followed by one or more
// components of letters, digits, "_", "-", "+" and "." (never "." or "..",
// never beginning with "-"), separated by single "/".
bool IsDevicePath(std::string_view path);

// A logical-volume or group name: not empty, not "." or "..", not beginning
// with "-", letters, digits, "_", "-", "+" and "." only.
bool IsVolumeName(std::string_view name);

// The text without blanks, tabs, CR and LF at either end.
std::string_view TrimBlanks(std::string_view text);

} // namespace ylib::tool
