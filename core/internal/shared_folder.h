// Files in folders that others can write (sticky /tmp and everything below
// it): what a process of this system may trust there. Someone else can plant
// a link, a FIFO or a file of their own at any name in such a folder, so a
// path there is never followed blindly and what was opened is checked on
// its descriptor, never by path before the open.
//
// The rule: an entry is ours when it is a regular file (or, where a folder
// is wanted, a folder) owned by root or by this process's own user that
// neither group nor others can write, reached without a link. A file we only
// read and find untrusted counts as missing; one we write is replaced by a
// file of our own; a folder we need is made with mkdir and given its mode
// through its own descriptor, and one of another user is renamed aside and
// made again. A FIFO or a device never blocks the caller.
//
// Every path this system uses in such a folder is listed in
// testing/shared_paths.h, which the planting tests walk: a test plants each.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

#include "core/internal/fd.h"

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

// The same for a folder.
bool PrivateFolder(const struct stat &st);

// open(2) for a file that may lie in a shared folder: there a link is never
// followed and a FIFO never waited on (O_NOFOLLOW, O_NONBLOCK; the
// non-blocking mode is cleared again on what was opened). Elsewhere a plain
// open. -1 with errno as open(2) sets it.
int OpenMaybeShared(const char *path, int flags, bool shared, mode_t mode = 0);

namespace shared {

// Opens an existing file of ours (flags without O_CREAT: O_RDONLY, O_RDWR,
// O_WRONLY|O_TRUNC, ...). Anything else at the path (a link, a FIFO, a
// device, a folder, another user's file, a file others can write) is left
// alone and answered as missing: invalid, errno ENOENT. Other failures keep
// open(2)'s errno. The descriptor is close-on-exec and blocking.
UniqueFd OpenOwn(const char *path, int flags);

// Opens the file for writing as one of ours, whatever is there: a file of
// ours is opened with flags (O_WRONLY or O_RDWR, with O_TRUNC or O_APPEND
// as wanted), a missing one is created with mode, and anything else is
// replaced by a new empty file of ours (made under a temporary name beside
// it and renamed over, so whoever holds the old one keeps only that). The
// mode is set with fchmod on what was opened when it differs. Invalid with
// errno when the file cannot be had.
UniqueFd OpenOwnForWrite(const char *path, int flags, mode_t mode);

// Puts a new empty file of ours (this mode, close-on-exec) at path in place
// of whatever is there, even a file of ours: made under a temporary name
// beside it and renamed over, so that whoever opened the old file (and
// holds a lock on it) keeps only that. Invalid with errno on failure.
UniqueFd ReplaceWithOwnFile(const char *path, mode_t mode);

// Makes sure path is a folder of ours with this mode and opens it
// (O_DIRECTORY|O_NOFOLLOW). A folder of ours closed to group and others
// gets this mode through the descriptor; anything else at the path (a link,
// a file, another user's folder, one of ours that others could write) is
// renamed aside ("<path>.untrusted.XXXXXX", the
// sticky bit allows it) and the folder made again. Invalid with errno when
// the folder cannot be had.
UniqueFd EnsureOwnFolder(const char *path, mode_t mode);

// Renames whatever is at path aside, beside it, under a new name; false
// when nothing could be moved (ENOENT counts as done).
bool SetAside(const char *path);

// The same for the entry name in the folder open as dirFd, so that a folder
// reached by descriptor is never looked up by path again.
bool SetAsideAt(int dirFd, const char *name);

// Removes the temporary files in folder left by writers that are gone:
// regular files of this process's user named "<stem>.<pid>" followed by the
// end or by a "." and a rest that restOk accepts (any rest when restOk is
// empty), whose process no longer exists. With stagedFiles, a folder of
// this user's of such a name is a dead writer's staging folder: the files
// of those names in it go (reached through the folder's descriptor), then
// the folder itself, unless it still holds anything else. Links and others'
// files and folders are never touched.
void RemoveDeadTemporaries(const std::string &folder, std::string_view stem,
                           const std::function<bool(std::string_view)> &restOk = {},
                           std::initializer_list<const char *> stagedFiles = {});

// The pid named by "<stem>.<pid>[.rest]" (0 when name is not of that form or
// restOk refuses the rest).
pid_t TemporaryOwner(std::string_view name, std::string_view stem,
                     const std::function<bool(std::string_view)> &restOk = {});

}  // namespace shared

}  // namespace ylib
