// Loading a list of domain or LDAP users or groups into the name table.
#pragma once

#include "ylib_bdb.h"

namespace zelk::user {

struct RemoteList {
    const char *path;
    char mark;             // what every name of this kind holds: '\\' or '@'
    const char *openLog;   // the failed-open line ("%s:%d " is prefixed)
    const char *emptyLog;  // the nothing-loaded line
    const char *fields;    // what follows the name in the stored line
    int keyMax;            // bytes of the upper-cased key with its zero
};

// Stores the name and list.fields under each upper-cased name of the list
// (the text before the line's last ":"); a name not of the list's kind, or
// one already in the table (a local account), is skipped with a log line.
// Records the list's modification time. 0; -1.
int BuildRemoteNames(PYLIBBDB pName, const RemoteList &list);

// The list loaded only while this system is a member of a Windows domain
// with the file service on, or only while it is bound to a directory
// (LDAP); otherwise nothing is done. 0; -1.
int BuildDomainNames(PYLIBBDB pName, const RemoteList &list);
int BuildLdapNames(PYLIBBDB pName, const RemoteList &list);

// Tells the appliance's event log that a remote list was not loaded.
void ReportRemoteListFailure();

}  // namespace zelk::user
