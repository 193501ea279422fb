// The recycle-bin switches of the shared folders: one flag of a stored
// record changed and the record stored again.
#pragma once

#include <cstdint>

namespace zelk::share {

// Reads the share (ignoring case), sets (blOn) or clears the flag bits and
// stores the record with everything else it had through ZELKShareSet. With
// blOnlyWhenChanged a record whose flag is already as asked is not stored.
// 0; -1 (0x0D00 NULL name, 0x1400 no such share, the change's codes).
int SetShareFlag(const char *szShare, uint32_t flag, bool blOn, bool blOnlyWhenChanged);

// True for the personal-folder share "home" in any case.
bool IsHomeShare(const char *szShare);

}  // namespace zelk::share
