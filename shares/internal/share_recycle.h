// The recycle-bin switches of the shared folders: one flag of a stored
// record changed and the record stored again.
#pragma once

#include <cstdint>

namespace zelk::share {

// Reads the share (ignoring case), sets (blOn) or clears the flag bits and
// stores the record under its own name with everything else it had, then
// writes the Samba configuration, under "smb" exclusive (5 seconds). With
// blOnlyWhenChanged a record whose flag is already as asked is not stored.
// 0; -1 (0x0D00 NULL name, 0x1400 no such share, 0x0400 lock, 0x0900
// database, the store's and the dump's codes).
int SetShareFlag(const char *szShare, uint32_t flag, bool blOn, bool blOnlyWhenChanged);

// True for the personal-folder share "home" in any case.
bool IsHomeShare(const char *szShare);

}  // namespace zelk::share
