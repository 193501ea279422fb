// Loading a list of domain or LDAP users into the name table.
#pragma once

#include "ylib_bdb.h"

namespace zelk::user {

struct RemoteList {
    const char *path;
    char mark;             // what every name of this kind holds: '\\' or '@'
    const char *openLog;   // the failed-open line ("%s:%d " is prefixed)
    const char *emptyLog;  // the nothing-loaded line
};

// Stores "%s:x:-1:-1:::" under each upper-cased name of the list; a name
// not of the list's kind, or one already in the table (a local user), is
// skipped with a log line. Records the list's modification time. 0; -1.
int BuildRemoteUsers(PYLIBBDB pName, const RemoteList &list);

}  // namespace zelk::user
