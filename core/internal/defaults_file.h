// Reads of the firmware's defaults ("/etc.defaults/zelkinfo.conf"). The
// file changes only when a firmware is installed, while a batch of share
// changes asks the same few of its keys for every share: answers are kept
// for the file as it stood when they were read, and one stat tells whether
// it still stands so (none while a FirmwareSteady lives: the answers then
// stand for its whole scope).
#pragma once

#include <optional>

namespace ylib::info {

// YLIBCFileGetKeyValue of the defaults file (flags 0): the same result,
// value and error state.
int DefaultsKeyValue(const char *szKey, char *szValue, int cbValue);

// Whether the system supports RAID, as "/bin/get_key_value" tells it (a key
// it does not find, status 1 and silence, is "no"). None when the tool did
// not end so (not run, killed, another status, its answer cut): that says
// nothing either way, and a caller that would build on "no" must not take
// it for one.
std::optional<bool> SupportsRaid();

}  // namespace ylib::info
