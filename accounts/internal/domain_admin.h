// The administrator test of Windows-domain users: the "admin users" entry
// of the Samba global section (users, and groups written "@" and a name)
// and the match of a user against it.
#pragma once

#include "ylib_list.h"

namespace zelk::group {

// The users and groups of "admin users" in the items of the global
// section's list record (from its second item on, "key = value" texts):
// each entry beginning with "@" goes without it to the groups, any other
// to the users. No such key leaves both lists empty. 0; -1 (a failed push
// or split).
int DomainAdminListsFromGlobal(const YLIBSZLIST *pGlobal, PYLIBSZLIST *ppGroups,
                               PYLIBSZLIST *ppUsers);

// 1 when the user is among the users (UTF-8 case-insensitive) or one of
// the user's groups from the name service equals one of the groups
// ignoring ASCII case; 0 when not; -1 when the user's groups cannot be
// read.
int DomainAdminListed(const char *szUser, const YLIBSZLIST *pUsers, const YLIBSZLIST *pGroups);

}  // namespace zelk::group
