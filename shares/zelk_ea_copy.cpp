/*
 * Carries the side data of a file or folder along when it is copied or moved; the file itself is
 * not touched here. ZELKEACopy settles the file system type of both ends, and these choose between
 * copying the "._" companion, converting between companion and resource side file, or copying
 * native side files. After that the per-file side folder may follow, and last the media and file
 * indexes are told. On a move the source's side data is removed along the way.
 */
#include "zelk_ea.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/log.h"
#include "shares/internal/ea_follow.h"
#include "shares/internal/ea_side.h"
#include "ylib_error.h"
#include "ylib_fs.h"
#include "zelk_index.h"

namespace {

using namespace zelk::ea;

// What a companion step tells ZELKEACopy: Done goes on to the side folder, Fail returns -1, and
// End stops at once but returns 0, as for a companion path that is too long.
enum class Step { Done, SideFolder, Fail, End };

bool TooLong() { return YLIBCErrorGetCode() == ZELK_EA_ERR_NAME_TOO_LONG; }

// Both volumes keep "._" companions: the companion is copied.
Step BetweenAppleDouble(const char *s, const char *d, std::string &used)
{
    char sAd[4096], dAd[4096];
    if (EAADPath(s, sAd, sizeof sAd) != 0 || EAADPath(d, dAd, sizeof dAd) != 0) {
        if (!TooLong())
            return Step::Fail;
        YLOG_ERR("filename too long: [%s].", s);
        YLOG_ERR("filename too long: [%s].", d);
        return Step::End;
    }
    used = sAd;
    if (PathExists(sAd) && !CopySideFileKeepMode(sAd, dAd))
        YLOG_ERR("(%s) Failed to cp -f %s.\n", "ZELKEACopy", sAd);
    return Step::Done;
}

// The companion becomes the destination's resource side file.
Step FromAppleDouble(const char *s, const char *d, std::string &used)
{
    char sAd[4096], folder[4096], dRes[4096];
    if (EAADPath(s, sAd, sizeof sAd) != 0) {
        if (!TooLong())
            return Step::Fail;
        YLOG_ERR("filename too long: [%s].", s);
        return Step::End;
    }
    // On a move ZELKEACopy unlinks the file named here, but only after Done; Fail and End leave it
    // in place.
    used = sAd;
    // Without a companion there is nothing to convert, and no side folder
    // is made for the destination.
    if (!PathExists(sAd))
        return Step::Done;
    // The side folder is prepared before the conversion so that dRes has a place to be written.
    if (EADirPrepare(1, d, folder, sizeof folder) != 0 ||
        EAPath(1, d, ZELK_EA_SUFFIX_RESOURCE, dRes, sizeof dRes) != 0) {
        if (TooLong()) {
            YLOG_ERR("filename too long: [%s].", s);
            return Step::End;
        }
        YLOG_ERR("Fail to generate path.[0x%04X %s:%d]", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                 YLIBCErrorGetLine());
        return Step::Fail;
    }
    const int converted = EACopyAdouble(sAd, dRes, ZELK_EA_AD_TO_NATIVE);
    if (converted < 0) {
        YLOG_ERR("Failed to copy %s to %s, reason = %d.\n", sAd, dRes, converted);
        return Step::Fail;
    }
    return Step::Done;
}

// The resource side file becomes the destination's companion.
Step ToAppleDouble(const char *s, const char *d, bool move, bool withSide, std::string &used)
{
    // Results of 0 and 1 go on with the conversion, a negative one fails the call, and anything
    // above 1 ends it as a success with nothing converted.
    const int upgraded = EAUpgrade(s, ZELK_EA_SUFFIX_RESOURCE);
    if (upgraded < 0) {
        YLOG_ERR("Fail to upgrade %s. ZelkErr=[0x%04X %s:%d]", s, YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return Step::Fail;
    }
    if (upgraded > 1)
        return Step::End;
    char sRes[4096], dAd[4096], dClean[4096];
    if (EAPath(1, s, ZELK_EA_SUFFIX_RESOURCE, sRes, sizeof sRes) != 0) {
        YLOG_ERR("Fail to generate path of %s.", s);
        return Step::Fail;
    }
    if (EAADPath(d, dAd, sizeof dAd) != 0) {
        if (TooLong()) {
            YLOG_ERR("filename too long: [%s].", d);
            return Step::End;
        }
        YLOG_ERR("Fail to generate path of %s.", d);
        return Step::Fail;
    }
    // FAT does not allow some characters in names, so the companion is written under the cleaned
    // path dClean and not under dAd.
    if (ZELKStrReplaceFatReservedChar(dAd, dClean, sizeof dClean) != 0) {
        YLOG_ERR("Fail to generate path of %s.", d);
        return Step::Fail;
    }
    const int converted = EACopyAdouble(sRes, dClean, ZELK_EA_AD_TO_COMPANION);
    if (converted < 0) {
        YLOG_ERR("Failed to copy %s to %s, reason = %d.", sRes, dClean, converted);
        return Step::Fail;
    }
    // Set only after the conversion worked, so a failed one never leads to the source being
    // unlinked.
    used = sRes;
    if (move)
        EARemoveMovedStream(s, withSide ? 0 : 1);
    return Step::Done;
}

// Both native: the resource and stream side files are copied.
void BetweenNative(const char *s, const char *d, bool move)
{
    // Each suffix stands alone: a missing or failing resource file does not keep the stream file
    // from being tried, and no failure here reaches the caller.
    for (const char *suffix : {ZELK_EA_SUFFIX_RESOURCE, ZELK_EA_SUFFIX_STREAM}) {
        const int upgraded = EAUpgrade(s, suffix);
        if (upgraded != 0 && upgraded != 1)
            continue;
        char sSide[4096], dSide[4096], folder[4096];
        if (EAPath(1, s, suffix, sSide, sizeof sSide) != 0 || !PathExists(sSide) ||
            EADirPrepare(1, d, folder, sizeof folder) != 0 ||
            EAPath(1, d, suffix, dSide, sizeof dSide) != 0)
            continue;
        if (!CopySideFileKeepMode(sSide, dSide)) {
            YLOG_ERR("Failed to cp -f %s.", sSide);
            continue;
        }
        // Reached only after a good copy; a failed one keeps its source.
        if (move)
            (void)unlink(sSide);
    }
}

// The two indexes differ on a move: the media index gets a single rename, while the file index
// gets a delete for the old path and then an add for the new one. A copy only adds, and the media
// index is told whether d is a folder.
void Notify(const char *s, const char *d, bool move, bool fidx, bool midx)
{
    if (move) {
        if (midx)
            EAMediaIndexNotify(d, s, ZELK_EA_MEDIA_RENAME);
        if (fidx)
            FileIndexRequest(s, nullptr, ZELK_FINDEX_DEL_DIR);
    } else if (midx) {
        EAMediaIndexNotify(d, nullptr, IsFolder(d) ? ZELK_EA_MEDIA_ADD_DIR : ZELK_EA_MEDIA_ADD);
    }
    if (fidx)
        FileIndexRequest(d, nullptr, ZELK_FINDEX_ADD);
}

// The entries of s's per-file side folder follow into d's fresh one. false
// when the call ends here (the destination folder could not be made).
bool SideFolder(const char *s, const char *d, bool move, int srcType, bool fidx, bool midx,
                bool &failed)
{
    char sDir[4096], dDir[4096];
    // No side folder at the source is not an error: true lets the caller carry on to the index
    // notices.
    if (EADirPath(0, s, sDir, sizeof sDir) != 0 || !IsRealFolder(sDir))
        return true;
    if (EADirPrepare(0, d, dDir, sizeof dDir) != 0) {
        // Separates this ending from a source folder that cannot be opened, which also returns
        // false but leaves failed unset and so gives 0.
        failed = true;
        if (!move)
            return false;
        if (!RemoveTree(sDir))
            YLOG_ERR("Failed to rm -rf %s. %m", sDir);
        (void)EARemoveEADir(sDir);
        if (midx)
            EAMediaIndexNotify(d, nullptr, ZELK_EA_MEDIA_DEL);
        if (fidx)
            FileIndexRequest(s, nullptr, ZELK_FINDEX_DEL);
        return false;
    }
    // O_NOFOLLOW makes the open fail if sDir has become a link since IsRealFolder looked. Once
    // fdopendir succeeds, closedir closes the descriptor too.
    const int fd = open(sDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR *dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (dir == nullptr) {
        if (fd >= 0)
            close(fd);
        YLOG_ERR("Failed to opendir %s, reason = %s.", sDir, std::strerror(errno));
        return false;
    }
    while (const dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        const std::string from = std::string(sDir) + "/" + name;
        const std::string to = std::string(dDir) + "/" + name;
        bool regular = entry->d_type == DT_REG;
        // The entry type from readdir is used as it is, except for source type 0 or DT_UNKNOWN,
        // where the file is asked. lstat is needed here because stat would report a link to a
        // regular file as regular.
        if (srcType == 0 || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (lstat(from.c_str(), &st) != 0) {
                YLOG_ERR("failed to stat src path = %s, reason=%s", from.c_str(),
                         std::strerror(errno));
                continue;
            }
            regular = S_ISREG(st.st_mode);
        }
        if (!regular)
            continue; // subfolders and links never follow
        const bool ok = move ? MoveSideFile(from.c_str(), to.c_str())
                             : CopySideFile(from.c_str(), to.c_str(), 0777);
        if (!ok)
            YLOG_ERR("Failed to cp -f %s. %m", from.c_str());
    }
    closedir(dir);
    if (move && !RemoveTree(sDir))
        YLOG_ERR("Failed to rm -rf %s. %m", sDir);
    return true;
}

} // namespace

extern "C" int ZELKEACopy(const char *szSrc, const char *szDst, int blMove, int blWithEADir,
                          int srcType, int dstType, int blFileIndex, int blMediaIndex)
{
    if (szSrc == nullptr || szDst == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const bool move = blMove != 0;
    if (srcType == -1)
        srcType = ZELKGetFSType(szSrc, 1);
    if (dstType == -1) {
        // Only a type of -1 needs the folder part: "b.txt" is refused here, but accepted when the
        // caller passes dstType.
        if (std::strchr(szDst, '/') == nullptr) {
            YLOG_ERR("(%s) Failed to strrchr '/' of %s, reason=%s.\n", "ZELKEACopy", szDst,
                     std::strerror(EINVAL));
            return -1;
        }
        dstType = FolderTypeOf(szDst);
    }
    if (srcType < 0 || dstType < 0) {
        YLOG_ERR("(%s) Failed to get fs type of %s.\n", "ZELKEACopy", srcType < 0 ? szSrc : szDst);
        return -1;
    }
    const bool srcAd = IsAppleDoubleType(srcType);
    const bool dstAd = IsAppleDoubleType(dstType);
    // These defaults hold between two native volumes: the side folder always follows, blWithEADir
    // is not consulted, and a side folder that cannot be made still gives 0. Once an AppleDouble
    // volume is involved, blWithEADir decides and that failure gives -1.
    bool sideFolder = true;
    bool sideFolderCounts = false;
    if (srcAd || dstAd) {
        std::string used;
        const Step step = srcAd && dstAd ? BetweenAppleDouble(szSrc, szDst, used)
                          : srcAd        ? FromAppleDouble(szSrc, szDst, used)
                                         : ToAppleDouble(szSrc, szDst, move, blWithEADir != 0, used);
        if (step == Step::Fail)
            return -1;
        if (step == Step::End)
            return 0;
        // A source that cannot be unlinked only sets the error code; the call goes on and can
        // still return 0.
        if (move && !used.empty() && !UnlinkGone(used.c_str()))
            YLIB_SET_ERR(YLIB_ERR_COMMAND);
        sideFolder = blWithEADir != 0;
        sideFolderCounts = true;
    } else {
        BetweenNative(szSrc, szDst, move);
    }
    if (sideFolder) {
        bool failed = false;
        if (!SideFolder(szSrc, szDst, move, srcType, blFileIndex != 0, blMediaIndex != 0, failed))
            return failed && sideFolderCounts ? -1 : 0;
    }
    if (move) {
        char sDir[4096];
        if (EADirPath(0, szSrc, sDir, sizeof sDir) == 0)
            (void)EARemoveEADir(sDir);
    }
    // Comes last so that the indexes hear of the new path after its side data is in place. The
    // early returns above skip it.
    Notify(szSrc, szDst, move, blFileIndex != 0, blMediaIndex != 0);
    (void)EASetArchiveBit(szDst);
    return 0;
}
