// Whether a table built from a text file still stands for it. The stored
// sync time has whole seconds only, and a source rewritten in the second of
// the build keeps them; beside it the table records what the file system
// tells apart within a second (which file, its size, both change times to
// the nanosecond) under its own meta key, which older readers pass over as
// they pass over every "#" record.
#pragma once

#include <sys/stat.h>

#include "ylib_bdb.h"

namespace ylib::bdb {

// A source as a build found it, looked at before its first byte was read:
// a change after the look shows in a later look. `sure` is false when the
// file system keeps whole seconds and the file's change time is of the
// second in progress, in which a second write can repeat every time.
struct SourceLook {
    struct stat st {};
    bool sure = false;
};

// Looks at the file by path / on its open descriptor; false with 0x2700 and
// errno kept when it cannot be examined.
bool LookAtSource(const char *szPath, SourceLook &look);
bool LookAtSource(int fd, SourceLook &look);
// The file a writer has just put in place: the next change through the
// library replaces it by another file (another inode), which every look
// tells apart however soon it comes, so the look is sure.
bool LookAtOwnWrite(int fd, SourceLook &look);

// Stores the look as the table's sync time (its seconds) and stamp; a look
// that is not sure stores no stamp, so the next check builds again. 0; -1.
int StoreSourceLook(PYLIBBDB pDb, const SourceLook &look);
// The same for the per-file record of YLIBCBdbFileSyncTimeSet.
int StoreFileSourceLook(PYLIBBDB pDb, const char *szFileName, const SourceLook &look);

// 1 when the source (st: its status now) differs from what the table was
// built from or the table holds no stamp of it, 0 when it is the same
// file as built, -1 when the sync time cannot be read.
int SourceChanged(PYLIBBDB pDb, const struct stat &st);
// The same for the file against its per-file record, as
// YLIBCBdbFileIsChanged with no tolerance (a missing record counts as a
// change); -1 also when the file cannot be examined (0x2700).
int FileSourceChanged(PYLIBBDB pDb, const char *szFileName);

}  // namespace ylib::bdb
