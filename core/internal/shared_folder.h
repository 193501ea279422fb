// Files in folders that others can write (sticky /tmp and everything below
// it): what a process of this system may trust there. Someone else can plant
// a link, a FIFO or a file of their own at any name in such a folder, so a
// path there is never followed blindly and what was opened is checked on
// its descriptor, never by path before the open.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace ylib {

// True when a user other than this process's own (and root) could add,
// remove or rename entries in the folder holding path or in any folder above
// it: a folder owned by someone else, or writable by group or others.
bool InSharedFolder(const char *path);

// Owned by root (or by this process's own user), as the files this system
// makes are.
bool OwnedByUs(const struct stat &st);

// A file that only its owner, one of us, can have written: regular, owned by
// us, not writable by group or others.
bool PrivateRegularFile(const struct stat &st);

// open(2) for a file that may lie in a shared folder: there a link is never
// followed and a FIFO never waited on (O_NOFOLLOW, O_NONBLOCK; the
// non-blocking mode is cleared again on what was opened). Elsewhere a plain
// open. -1 with errno as open(2) sets it.
int OpenMaybeShared(const char *path, int flags, bool shared, mode_t mode = 0);

}  // namespace ylib
