// The two halves of a share creation or change, called with the share
// database open under "smb" exclusive, and the steps they share.
#pragma once

#include <string>

#include "shares/internal/pending_change.h"
#include "zelk_share.h"

namespace zelk::share::set {

// Creates the share's folder (and an encrypted share's lower folder) and
// stores the record. 0; -1.
int ShareSetNew(PZELKSHAREDB pDb, PZELKSHARE pShare);

// What a change of a stored share leaves for after the configuration is
// written: the follow-ups in the other settings.
struct ShareChange {
    ShareFields old;  // the share as stored before the change
    bool encrypt = false, decrypt = false;
    bool recorded = false;  // the pending-change record was written
    bool stored = false;    // the database holds the new record
    // A decryption's plain copy is whole (given by the record when a killed
    // decryption is finished; set once this change's copy is): it is not
    // made again, and the encrypted folder goes.
    bool copied = false;
    // That copy could not be put in place and stays whole in the copy area:
    // the record stays, for the next share change to finish from there.
    bool kept = false;
    // A new name, a new path, an encryption or a decryption: the other
    // settings follow the change.
    bool HasFollowUps(const ZELKSHARE &next) const;
};

// Changes the stored share named szOldName into the record: plans the
// change, records it when it has follow-ups, moves or converts its data,
// stores the record and puts the data at its new path. 0; -1. change
// tells what is left: once the configuration holds the record,
// ShareSetFollowUp, the share map, then the record's removal.
int ShareSetUpdate(PZELKSHAREDB pDb, const char *szOldName, PZELKSHARE pShare,
                   ZELKCOPYOPT *pProgress, ShareChange &change);
// Follows a stored change in the NFS exports, the copy destinations, the
// FTP root, the default share, the service links and the encryption key.
// Each step finds what is done already and leaves it. 0; -1 when the
// exports, a copy destination, the FTP root, the default share or the
// encryption key could not be followed. left tells that one failed (an
// encryption's key then stays in its plain form): the change's record
// stays, for the next share change to finish the follow-ups.
int ShareSetFollowUp(const ShareChange &change, const ZELKSHARE *pShare, bool &left);
// Stores the old record forbidden (flag 0x8), writes the Samba
// configuration, pauses and reloads the file services. 0; -1.
int ShareForbidForMove(PZELKSHAREDB pDb, PZELKSHARE pOld, const char *szOldName);

// Where a change takes a share's folder: within its volume (a rename), to
// another volume (a copy), or between paths of which one names no volume.
// A change refuses the last, so a record that names such a path was not
// written by one (it is damaged or edited): its folders are left where
// they are, no data moved on a guess. The error state is kept.
enum class Volumes { same, other, unknown };
Volumes VolumesOf(const std::string &from, const std::string &to);

// Finishes a change that a killed ZELKShareSet recorded, under "smb"
// exclusive: when the configuration does not hold its record yet, the
// change is made again from the record; then its follow-ups and share
// map run and the record goes. true when that change is the one asked for
// now (szOldName changed into pShare; both may be nullptr): what is left
// of the request is then a change of the share as it now is.
bool FinishPendingChange(const char *szOldName, const ZELKSHARE *pShare);

}  // namespace zelk::share::set
