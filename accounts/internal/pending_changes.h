// What the next change of the accounts does first about changes killed
// half way: it finishes the follow-up steps their records name, and
// removes the temporary files of dumps whose writers are gone. Each runs
// under "pw", "gr" and "smb" held exclusive, as every account change does.
#pragma once

#include "zelk_share.h"

namespace zelk::user {

// Removes the temporary files of the account files, the group files and
// the Samba configuration that a killed dump left (a dump stopped among
// its renames is first finished by the databases' opens). Only a change
// holding the three locks may call it: every writer of those files holds
// them, so no temporary there belongs to a live writer.
void RemoveDumpLeftovers();

// Renames in the shared folders' lists the groups whose rename a killed
// change recorded and the group files hold, then removes the record. The
// open share database (nullptr: opened here when needed) does the work;
// the record stays when the lists cannot be written, for the next change.
void FinishRecordedGroupRenames(PZELKSHAREDB shares);

// Makes the homes a killed user batch recorded as owed, for the users the
// accounts hold with the recorded uid, when homes are switched on; then
// removes the record.
void FinishRecordedHomes();

}  // namespace zelk::user
