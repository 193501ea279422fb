/*
 * Moves a folder in two steps through a staging area, a closed folder below ZELK_SHARE_TMP_DIR
 * that holds the copied tree under the target's name. CopyIntoArea creates the area and fills it;
 * PutInPlace checks it again, clears the target and moves the tree there. Nothing but the folder
 * on disk links the two steps, so both need the same Area, built by VolumeArea or ParentArea.
 * RemoveAside takes a folder away by first moving it into a temporary folder, and RemoveLeftAsides
 * finishes such removals that were cut short.
 */
#include "shares/internal/share_move_areas.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/internal/log.h"
#include "shares/volume_path.h"
#include "zelk_share.h"

namespace zelk::share::move {

namespace {

// Returns false so that a path helper can log, set the error and fail in one statement. The length
// is printed explicitly because a string_view need not end in a null character.
bool BadPath(std::string_view path)
{
    YLOG_ERR("Bad parameters: %.*s", static_cast<int>(path.size()), path.data());
    YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
    return false;
}

// A folder of ours that nobody else can write into or swap entries of.
bool IsOwnClosedFolder(int fd)
{
    // Asking the descriptor rather than the path ties the answer to the folder that was opened,
    // whatever the name leads to by now. Mode 0700 passes; 0750 leaves 050 under the mask and
    // fails.
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

}  // namespace

// "/volume1/a/b" gives "/volume1". A second slash is required, so "/volume1" alone is refused, and
// out is left as it was on failure.
bool VolumeOf(std::string_view path, std::string &out)
{
    if (path.empty() || path[0] != '/')
        return BadPath(path);
    const std::size_t second = path.find('/', 1);
    if (second == std::string_view::npos)
        return BadPath(path);
    out.assign(path.substr(0, second));
    return true;
}

// "/volume1/a/b" gives "b". The search from index 1 asks for a slash beyond the leading one, so a
// bare "/volume1" has no name here.
bool NameOf(std::string_view path, std::string &out)
{
    const std::size_t last = path.rfind('/');
    if (last == std::string_view::npos || path.find('/', 1) == std::string_view::npos)
        return BadPath(path);
    out.assign(path.substr(last + 1));
    return true;
}

// "/volume1/a/b" gives "/volume1/a", and "/volume1/a" gives "/volume1"; the volume itself is
// refused, as its parent would be empty.
bool ParentOf(std::string_view path, std::string &out)
{
    const std::size_t last = path.rfind('/');
    if (last == std::string_view::npos || path.find('/', 1) == std::string_view::npos)
        return BadPath(path);
    out.assign(path.substr(0, last));
    return true;
}

int CopyOut(const std::string &text, char *szOut, int cbOut)
{
    if (szOut == nullptr || cbOut <= 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The terminator needs a byte too: a text of 4 characters fits a buffer of 5 but not one of 4.
    // A text that is too long leaves the buffer untouched instead of being cut.
    if (text.size() >= static_cast<std::size_t>(cbOut)) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return -1;
    }
    // string::copy writes no terminator, so it is added by hand.
    text.copy(szOut, text.size());
    szOut[text.size()] = '\0';
    return 0;
}

bool ChmodFolder(const std::string &path, mode_t mode)
{
    // With O_NOFOLLOW a link as the last part of the path makes the open fail, so the mode of the
    // folder it leads to is not changed.
    ylib::UniqueFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return fd.Valid() && fchmod(fd.Get(), mode) == 0;
}

// For "/volume1/a/b" the area is named "b" and lies in the temporary folder directly below
// "/volume1".
bool VolumeArea(const std::string &target, Area &out)
{
    std::string volume;
    if (!VolumeOf(target, volume) || !NameOf(target, out.name))
        return false;
    out.tmp = volume + "/" ZELK_SHARE_TMP_DIR;
    return true;
}

// The temporary folder lies beside the target, so "/volume1/a/x" and "/volume1/b/x" get separate
// areas, where VolumeArea gives them the same one.
bool ParentArea(const std::string &target, Area &out)
{
    std::string parent;
    if (!ParentOf(target, parent) || !NameOf(target, out.name))
        return false;
    out.tmp = parent + "/" ZELK_SHARE_TMP_DIR;
    return true;
}

bool Exists(const std::string &path)
{
    struct stat st {};
    // Only ENOENT counts as absent. Any other error, such as a denied lookup, is reported as
    // present, so that callers do not take an unknown state for a free name. A dangling link is
    // present too.
    return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

bool IsFolder(const std::string &path)
{
    struct stat st {};
    // lstat does not follow a link, so a link to a folder is no folder here.
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Clears whatever holds the area's name, then creates the area and returns it open. Every failure
// ends in an invalid descriptor with ZELK_ERR_SHARE_CLEAN set. The temporary folder must exist
// already; CopyIntoArea sees to that.
ylib::UniqueFd MakeArea(const Area &area)
{
    const std::string path = area.path();
    ylib::UniqueFd tmp(open(area.tmp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    bool cleared = tmp.Valid();
    if (cleared) {
        struct stat st {};
        if (fstatat(tmp.Get(), area.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            // A left-over folder of an earlier move goes whole; a link or
            // file planted at the name goes itself, never what it leads to.
            cleared = S_ISDIR(st.st_mode)
                          ? SHAREIRemoveDir(path.c_str(), 0) == 1 && !Exists(path)
                          : unlinkat(tmp.Get(), area.name.c_str(), 0) == 0;
        } else {
            // A failed lookup means a free name only for ENOENT; after other errors nothing is
            // created.
            cleared = errno == ENOENT;
        }
    }
    ylib::UniqueFd fd;
    // mkdirat fails if the name has been taken again since the clearing, so an existing folder is
    // not adopted.
    if (cleared && mkdirat(tmp.Get(), area.name.c_str(), 0700) == 0) {
        fd.Reset(openat(tmp.Get(), area.name.c_str(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // Someone else's folder made between the mkdir and the open (the
        // name was free): never ours to copy into.
        if (fd.Valid() && (!IsOwnClosedFolder(fd.Get()) || fchmod(fd.Get(), 0700) != 0))
            fd.Reset();
    }
    if (!fd.Valid()) {
        YLOG_ERR("Failed to clean share at path : %s, zelkerr=[0x%04X]", path.c_str(),
                 ZELK_ERR_SHARE_CLEAN);
        YLIB_SET_ERR(ZELK_ERR_SHARE_CLEAN);
    }
    return fd;
}

// Accepts an area only if it is our closed folder and holds a real folder under the area's name,
// which is the tree to be moved. Otherwise the descriptor is invalid and errno tells the caller
// why.
ylib::UniqueFd OpenArea(const Area &area)
{
    const std::string path = area.path();
    ylib::UniqueFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid())
        return fd;
    struct stat st {};
    if (!IsOwnClosedFolder(fd.Get()) ||
        fstatat(fd.Get(), area.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(st.st_mode)) {
        fd.Reset();
        // Set after the Reset, since closing the descriptor may change errno and PutInPlace logs
        // it.
        errno = ENOENT;
    }
    return fd;
}

bool AreaExists(const Area &area)
{
    return Exists(area.path());
}

// Once the move has succeeded the path is free, even if the removal then fails; the remainder
// stays at the moved path.
bool RemoveAside(const std::string &path)
{
    char moved[PATH_MAX];
    if (ZELKShareMove2Tmp(path.c_str(), moved, sizeof moved) != 0) {
        YLOG_ERR("Move %s to @tmp failed. zelkerr=0x%04x", path.c_str(), YLIBCErrorGetCode());
        return false;
    }
    if (SHAREIRemoveDir(moved, 0) < 0) {
        YLOG_ERR("Failed to remove the dir which path=%s and type = [0]", moved);
        return false;
    }
    return true;
}

// For "/volume1/a/b" the walk opens "a" below the volume's temporary folder and then looks there
// for folders such as "b.12". Finding nothing to remove counts as success.
bool RemoveLeftAsides(const std::string &path)
{
    std::string volume;
    if (!VolumeOf(path, volume) || !IsNormalVolumePath(path.c_str()))
        return false;
    // The folders on the way were made by the move aside, ours and closed
    // (ZELKShareMove2Tmp): anything else is not followed.
    std::string shown = volume + "/" ZELK_SHARE_TMP_DIR;
    ylib::UniqueFd dir(open(shown.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::string_view rest = std::string_view(path).substr(volume.size() + 1);
    // Opens one part at a time relative to the folder before it, so that O_NOFOLLOW guards each
    // step and not just the last. The final part stays in rest, as it is the start of the names
    // sought.
    for (std::size_t slash; dir.Valid() && (slash = rest.find('/')) != std::string_view::npos;
         rest.remove_prefix(slash + 1)) {
        const std::string part(rest.substr(0, slash));
        shown += "/" + part;
        dir = ylib::UniqueFd(openat(dir.Get(), part.c_str(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (dir.Valid() && !IsOwnClosedFolder(dir.Get()))
            return true;
    }
    if (!dir.Valid())
        return true;  // no "@tmp" on the way: nothing was moved aside
    // fdopendir takes over the descriptor it is given and closedir closes it, so the listing gets
    // a duplicate while dir keeps its own for the fstatat calls.
    const int copy = fcntl(dir.Get(), F_DUPFD_CLOEXEC, 0);
    DIR *listing = copy < 0 ? nullptr : fdopendir(copy);
    if (listing == nullptr) {
        // A failed fdopendir has not taken the duplicate over, so it must be closed here.
        if (copy >= 0)
            close(copy);
        YLOG_ERR("Failed to list %s, errno=%m", shown.c_str());
        return false;
    }
    const std::string stem = std::string(rest) + ".";
    // The matches are gathered first and removed after closedir, so the folder does not change
    // while it is being read.
    std::vector<std::string> left;
    while (const dirent *entry = readdir(listing)) {
        const std::string_view seen(entry->d_name);
        struct stat st {};
        // After the stem "b." there must be at least one character and only digits: "b.12"
        // matches, while "b." and "b.old" do not.
        if (seen.size() > stem.size() && seen.starts_with(stem) &&
            seen.find_first_not_of("0123456789", stem.size()) == std::string_view::npos &&
            fstatat(dir.Get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(st.st_mode))
            left.emplace_back(shown + "/" + std::string(seen));
    }
    closedir(listing);
    bool ok = true;
    for (const std::string &aside : left) {
        YLOG_DEBUG("finishing the removal of %s", aside.c_str());
        if (SHAREIRemoveDir(aside.c_str(), 0) < 0) {
            YLOG_ERR("Failed to remove the dir which path=%s and type = [0]", aside.c_str());
            // One failure does not stop the loop; the remaining folders are still tried and the
            // result reports it at the end.
            ok = false;
        }
    }
    return ok;
}

}  // namespace zelk::share::move

#include "core/internal/folder_move.h"
#include "zelk_ea.h"
#include "zelk_mount_vol.h"

namespace zelk::share::move {

bool CheckPaths(const char *szSource, const char *szTarget)
{
    if (szSource == nullptr || szTarget == nullptr || szSource[0] == '\0' ||
        szTarget[0] == '\0') {
        YLOG_ERR("Parameters error.");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return false;
    }
    if (!IsNormalVolumePath(szSource) || !IsNormalVolumePath(szTarget)) {
        YLOG_ERR("Bad parameters: %s %s", szSource, szTarget);
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return false;
    }
    return true;
}

// Two failures are told apart by their codes: the volume cannot be looked up, or it is there but
// not writable.
bool CheckVolumeWritable(const std::string &target)
{
    ZELKVOLINFOLIST info {};
    if (ZELKMountVolInfoGet(target.c_str(), &info) != 0) {
        YLOG_ERR("Failed to get volume info = %s, zelkerr=[0x%04X]", target.c_str(),
                 YLIBCErrorGetCode());
        YLIB_SET_ERR(ZELK_ERR_SHARE_VOL_INFO);
        return false;
    }
    if (info.isWritable == 0) {
        YLOG_ERR("%s is crashed", info.szMountPath);
        YLIB_SET_ERR(YLIB_ERR_READ_ONLY_FS);
        return false;
    }
    return true;
}

void PrepareProgress(ZELKCOPYOPT *pProgress)
{
    if (pProgress == nullptr)
        return;
    pProgress->blMove = 0;
    pProgress->blCopyACL = 1;
}

namespace {

// The caller's cancel callback during a move's copy, and whether it said
// stop: the copy itself reports a cancelled walk as done.
thread_local ZELKCOPYCANCEL tCallerCancel = nullptr;
thread_local bool tCancelled = false;

// The callback takes no argument, so the caller's function and the outcome pass through
// thread-local variables. That keeps copies on different threads apart, and relies on the copy
// calling back on the thread that started it.
int CancelSeen()
{
    if (tCallerCancel != nullptr && tCallerCancel() != 0) {
        tCancelled = true;
        return 1;
    }
    return 0;
}

}  // namespace

int CopyTree(const char *szSource, const char *szTarget, const ZELKCOPYOPT *pOpt)
{
    // Without stop-on-error the copy leaves out what it could not copy and
    // still succeeds; a move would then remove the source of what is
    // missing.
    ZELKCOPYOPT opt = pOpt != nullptr ? *pOpt : ZELKCOPYOPT {};
    // Set on a local copy of the options, so the caller's structure keeps its own values.
    opt.blStopOnError = 1;
    tCallerCancel = opt.pfnCancel;
    tCancelled = false;
    if (opt.pfnCancel != nullptr)
        opt.pfnCancel = CancelSeen;
    const int rc = ZELKFileCopyDirectory(szSource, szTarget, &opt);
    tCallerCancel = nullptr;
    // A cancelled copy is incomplete, so its success is turned into a failure before a caller can
    // put the tree in place.
    if (rc == 0 && tCancelled) {
        YLIB_SET_ERR(ZELK_COPY_ERR_CANCELLED);
        return -1;
    }
    return rc;
}

// The order matters: the temporary folder must exist before MakeArea opens it, and the source is
// checked before MakeArea clears an earlier area.
int CopyIntoArea(const char *szSource, const Area &area, const ZELKCOPYOPT *pOpt)
{
    if (ZELKShareSetDestFolder(area.tmp.c_str(), 1, 0777) != 0) {
        YLOG_ERR("Failed to mkdir = %s, zelkerr=[0x%04X]", area.tmp.c_str(), YLIBCErrorGetCode());
        YLIB_SET_ERR(YLIB_ERR_MKDIR);
        return -1;
    }
    // A source that is gone may be one a put-in-place over it removed
    // before it failed: the area left then holds its only copy.
    if (!Exists(szSource)) {
        YLOG_ERR("Failed to copy share to other volume:%s, errno=%d/%m", szSource, errno);
        YLIB_SET_ERR(ZELK_ERR_SHARE_COPY);
        return -1;
    }
    ylib::UniqueFd fd = MakeArea(area);
    if (!fd.Valid())
        return -1;
    const std::string tree = area.tree();
    if (CopyTree(szSource, tree.c_str(), pOpt) != 0) {
        // The code is saved first because the removal may set another one. The log keeps it, while
        // the caller gets ZELK_ERR_SHARE_COPY, for a cancelled copy as well.
        const int code = YLIBCErrorGetCode();
        (void)SHAREIRemoveDir(area.path().c_str(), 0);
        YLOG_ERR("Failed to copy share to other volume:%s, szDestPath:%s, zelkerr=[0x%04X]",
                 szSource, tree.c_str(), code);
        YLIB_SET_ERR(ZELK_ERR_SHARE_COPY);
        return -1;
    }
    return 0;
}

namespace {

// Sets the code after logging and returns -1, so that each failure after the target was touched
// can end in one statement.
int KeptInArea(const std::string &areaPath, int code)
{
    YLOG_ERR("The copy stays in %s", areaPath.c_str());
    YLIB_SET_ERR(code);
    return -1;
}

}  // namespace

// prepare may be null; otherwise it runs after the old target is removed and before the tree moves
// in, and a nonzero result stops the move with the tree still in the area.
int PutInPlace(const Area &area, const std::string &target, int (*prepare)(const std::string &))
{
    const std::string areaPath = area.path();
    const std::string tree = area.tree();
    ylib::UniqueFd fd = OpenArea(area);
    if (!fd.Valid()) {
        // Checked before the target is touched: a rerun after a finished
        // move, or an area someone else put there, never costs the target.
        YLOG_ERR("Failed to change share to other volume:%s, szDestPath:%s, errno=%d/%m",
                 tree.c_str(), target.c_str(), errno);
        YLIB_SET_ERR(ZELK_ERR_SHARE_PUT);
        return -1;
    }
    // From here on the target is touched: what stood there may be gone, and
    // the tree in the area may be the only copy of the data left (a
    // decryption, a copy put back over its own source). A failure keeps it
    // there for a retry to finish from.
    if (SHAREIRemoveDir(target.c_str(), 0) < 0) {
        YLOG_ERR("Failed to clean share at path : %s, zelkerr=[0x%04X]", target.c_str(),
                 YLIBCErrorGetCode());
        return KeptInArea(areaPath, ZELK_ERR_SHARE_CLEAN);
    }
    if (prepare != nullptr && prepare(target) != 0) {
        YLOG_ERR("Failed to clean share at path : %s, zelkerr=[0x%04X]", target.c_str(),
                 YLIBCErrorGetCode());
        return KeptInArea(areaPath, ZELK_ERR_SHARE_CLEAN);
    }
    if (ylib::MoveFolderNoReplaceAt(fd.Get(), area.name, AT_FDCWD, target) != 0) {
        YLOG_ERR("Failed to change share to other volume:%s, szDestPath:%s, errno=%d/%m",
                 tree.c_str(), target.c_str(), errno);
        return KeptInArea(areaPath, ZELK_ERR_SHARE_PUT);
    }
    // The attributes are renamed only once the tree stands at the target. The result is held back
    // so that the emptied area is removed in either case.
    const int ea = ZELKEARename(tree.c_str(), target.c_str(), -1, nullptr);
    // Only logged, since the data has already left the area.
    if (SHAREIRemoveDir(areaPath.c_str(), 0) < 0)
        YLOG_ERR("Failed to remove the dir which path = %s and type = [0]", areaPath.c_str());
    // This -1 differs from the earlier ones: the tree is already at the target, not in the area.
    if (ea != 0) {
        YLOG_ERR("Fail to rename the EA of %s to %s", tree.c_str(), target.c_str());
        YLIB_SET_ERR(ZELK_ERR_SHARE_PUT);
        return -1;
    }
    return 0;
}

}  // namespace zelk::share::move
