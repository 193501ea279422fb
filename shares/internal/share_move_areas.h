// What the share moves share: the path pieces, the volume's "@tmp" folder
// and the copy areas in it, and removing a source by moving it aside first.
//
// "@tmp" is 0777 and any local user can make, rename or remove entries in
// it, so it is treated like /tmp: a copy area is a folder the move makes
// itself (owned by this process's user, mode 0700) and the copied tree sits
// inside it under the target's name, where nobody else can swap it. A copy
// area that is a link, another user's, or open to others is never used, and
// folders leave it only by the no-replace move from its descriptor.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

#include "core/internal/fd.h"
#include "zelk_file_copy.h"

namespace zelk::share::move {

// Text up to the second "/", after the last "/", before the last "/";
// false (logged "Bad parameters", 0x0D00) for a path without them.
bool VolumeOf(std::string_view path, std::string &out);
bool NameOf(std::string_view path, std::string &out);
bool ParentOf(std::string_view path, std::string &out);

// Copies a piece into a caller's buffer: 0; -1 with 0x0100.
int CopyOut(const std::string &text, char *szOut, int cbOut);

// Gives the folder at path its mode through a descriptor that follows no
// link. false (errno set) when it is not a folder there.
bool ChmodFolder(const std::string &path, mode_t mode);

// The copy area of a target in a "@tmp" folder and the tree inside it.
struct Area {
    std::string tmp;   // ".../@tmp"
    std::string name;  // the target's name
    std::string path() const { return tmp + "/" + name; }
    std::string tree() const { return path() + "/" + name; }
};

// "<volume of target>/@tmp" for the share moves; "<parent of target>/@tmp"
// for the data moves of services. false (0x0D00) for a bad target.
bool VolumeArea(const std::string &target, Area &out);
bool ParentArea(const std::string &target, Area &out);

// A fresh, empty copy area: whatever was left at its name goes first (a
// folder with rm -Rf, anything else unlinked), then it is made 0700 and
// checked. The descriptor; invalid with 0x3900 (logged) on failure.
ylib::UniqueFd MakeArea(const Area &area);
// The copy area as this system made it, holding the tree: its descriptor;
// invalid (errno set) for anything else.
ylib::UniqueFd OpenArea(const Area &area);
bool AreaExists(const Area &area);

// An entry of that name, whatever it is (lstat).
bool Exists(const std::string &path);
bool IsFolder(const std::string &path);

// A source after its data went elsewhere: moved aside into "@tmp" of its
// volume (ZELKShareMove2Tmp), then removed there, so a removal cut off
// half-way never leaves half a folder at the share's path. false (logged)
// when it could not be moved aside or removed.
bool RemoveAside(const std::string &path);

// What a RemoveAside cut off left: the folders "<path>.<seconds>" below
// "@tmp" of the path's volume, each a whole copy of the source, removed.
// The aside copy is made only once the data stands whole at its new place,
// so a caller that finds the source gone and its target there finishes the
// removal with this. Folders in "@tmp" not of this system's making are left
// alone. false (logged) when one could not be removed.
bool RemoveLeftAsides(const std::string &path);

}  // namespace zelk::share::move

namespace zelk::share::move {

// Both paths given and normalised below a volume; else 0x0D00 (NULL or
// empty: logged "Parameters error.").
bool CheckPaths(const char *szSource, const char *szTarget);
// The target's volume is known (else 0x8300) and writable (else 0x8400).
bool CheckVolumeWritable(const std::string &target);
// The copy handed the progress record: a copy, not a move, with the ACL.
void PrepareProgress(ZELKCOPYOPT *pProgress);
// ZELKFileCopyDirectory that fails on the first file it cannot copy and
// when the caller's cancel callback stopped it (0xA600), never leaving out
// a file silently. 0; -1.
int CopyTree(const char *szSource, const char *szTarget, const ZELKCOPYOPT *pOpt);
// Copies source into the copy area (made afresh); on failure the area is
// removed (0x3B00, logged). A source that is not there fails first (0x3B00)
// and leaves whatever the area holds. 0; -1.
int CopyIntoArea(const char *szSource, const Area &area, const ZELKCOPYOPT *pOpt);
// Puts the tree of the copy area at the target: checks the area first (it
// must be ours and hold the tree: nothing is removed otherwise), removes
// what stands at the target, calls prepare (when given) and moves the tree
// by the no-replace move; the emptied area goes. A failure once the target
// is touched keeps the area and its tree (logged): it may hold the only
// copy of the data. 0; -1 with the code set.
int PutInPlace(const Area &area, const std::string &target, int (*prepare)(const std::string &));

}  // namespace zelk::share::move
