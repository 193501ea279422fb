// The two halves of a share creation or change, called with the share
// database open under "smb" exclusive, and the steps they share.
#pragma once

#include "zelk_share.h"

namespace zelk::share::set {

// Creates the share's folder (and an encrypted share's lower folder) and
// stores the record. 0; -1.
int ShareSetNew(PZELKSHAREDB pDb, PZELKSHARE pShare);
// Changes the stored share named szOldName into the record, moving or
// converting its data and following the change in the other settings.
// 0; -1.
int ShareSetUpdate(PZELKSHAREDB pDb, const char *szOldName, PZELKSHARE pShare, ZELKCOPYOPT *pProgress);
// Stores the old record forbidden (flag 0x8), writes the Samba
// configuration, pauses and reloads the file services. 0; -1.
int ShareForbidForMove(PZELKSHAREDB pDb, PZELKSHARE pOld, const char *szOldName);

}  // namespace zelk::share::set
