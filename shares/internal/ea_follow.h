// What the operations that make side data follow a copy, move, rename or
// removal share: the volume kinds, the removal of a side tree by
// descriptor, side files copied or moved in the program (never through a
// link planted in a folder others can write) and the index requests, which
// never change the caller's error state.
#pragma once

#include <string>
#include <sys/types.h>

namespace zelk::ea {

// File-system types whose side data lives in "._" companions (FAT, NTFS).
inline bool IsAppleDoubleType(int type) { return type == 1 || type == 4; }

// The type of the folder that holds path (path cut at its last "/"); -1
// with errno EINVAL when the path has no "/".
int FolderTypeOf(const char *path);

// Removes what stands at path, a folder with everything in it, walking by
// descriptor and following no link. true when nothing stands there
// afterwards.
bool RemoveTree(const char *path);

// A fresh copy of the regular file src at dst, given mode; the old entry at
// dst goes first. false with errno set; a half-made copy is removed.
bool CopySideFile(const char *src, const char *dst, mode_t mode);
// The copy with the source's own permission bits.
bool CopySideFileKeepMode(const char *src, const char *dst);
// rename, and across volumes a copy (mode kept) and the removal of src.
bool MoveSideFile(const char *src, const char *dst);

// stat says a folder.
bool IsFolder(const char *path);
// lstat says a folder.
bool IsRealFolder(const char *path);

// A file-index request (ZELKFIndexAdd); its refusals are not the caller's.
void FileIndexRequest(const char *path, const char *other, int op);

// unlink; true when the name is gone (it was not there, or it was removed).
bool UnlinkGone(const char *path);

} // namespace zelk::ea
