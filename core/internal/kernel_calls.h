// System calls of newer kernels than the board may run, each with the older
// way it falls back to when the kernel answers ENOSYS (the board's kernel
// predates renameat2, memfd_create, getrandom and close_range; the wait
// without a pidfd lives with the process runner, core/internal/spawn.cpp).
// Every caller goes through these, so no call of a newer kernel is made
// without its fallback.
#pragma once

#include <cstddef>

#include "core/internal/fd.h"

namespace ylib {

// renameat2 with RENAME_NOREPLACE: from (relative to fromDir) takes the name
// to (relative to toDir) only while that name is free. Without the call (or
// on a file system without the flag): a file is linked to the new name and
// its old name unlinked; a folder, or a file where the file system has no
// hard links, gets the new name by an exclusive create of an entry of its
// own kind there (empty, this user's, mode 0) and a rename over that. A
// fallback killed between its two steps is finished by the next call: the
// entry under both names loses its old one, a placeholder is renamed over.
// 0; -1 with errno set (EEXIST when to is taken).
int RenameNoReplaceAt(int fromDir, const char *from, int toDir, const char *to);

// Removes the name when it holds a placeholder of that fallback, killed
// before its rename: for a caller whose retry moves to another name (one
// stamped with the time) and would leave the first name's placeholder
// behind. true when one was removed.
bool RemoveLeftPlaceholderAt(int dir, const char *name);

// An anonymous file in memory (memfd_create, close-on-exec), seekable and
// with no name anyone could open. Without the call: an unnamed file of mode
// 0600 (O_TMPFILE) in /dev/shm or /tmp, or, where the file system cannot
// make one, a file made by mkostemp in /tmp and unlinked at once. Invalid
// with errno set when none can be had.
UniqueFd MemoryFile(const char *name);

// Closes every descriptor from low up. Async-signal-safe: runs in a child
// between fork and exec. Without close_range, each descriptor up to the
// process's limit is closed in turn.
void CloseFrom(int low) noexcept;

// Fills buf with n bytes of the kernel's random source (getrandom, or
// /dev/urandom without it). false with errno set when it cannot.
bool RandomBytes(void *buf, std::size_t n);

}  // namespace ylib
