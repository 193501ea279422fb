// Reads of the firmware's defaults ("/etc.defaults/zelkinfo.conf"). The
// file changes only when a firmware is installed, while a batch of share
// changes asks the same few of its keys for every share: answers are kept
// for the file as it stood when they were read, and one stat tells whether
// it still stands so (none while a FirmwareSteady lives: the answers then
// stand for its whole scope).
#pragma once

namespace ylib::info {

// YLIBCFileGetKeyValue of the defaults file (flags 0): the same result,
// value and error state.
int DefaultsKeyValue(const char *szKey, char *szValue, int cbValue);

}  // namespace ylib::info
