/*
 * Moves a share's folder into the "@tmp" folder of its own volume under a name stamped with the
 * time, and returns the new path in the caller's buffer. The exported entry checks the path, then
 * Move2Tmp opens "@tmp", enters each parent folder by descriptor and renames the folder into the
 * last one. Working from descriptors keeps a swapped path component from redirecting the move. The
 * rename is the turning point: failures before it leave the folder where it was, while a failed
 * copy of its EA afterwards is only logged.
 */
#include "zelk_share.h"

#include <cerrno>
#include <dirent.h>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/internal/fd.h"
#include "core/internal/folder_move.h"
#include "core/internal/kernel_calls.h"
#include "core/internal/log.h"
#include "shares/internal/share_move_areas.h"
#include "shares/volume_path.h"
#include "zelk_ea.h"

namespace {

// O_NOFOLLOW with O_DIRECTORY makes the open fail when the last component is a link or is not a
// folder.
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

int TmpMkdirCode(int err)
{
    return err == ENOSPC ? YLIB_ERR_NO_SPACE : err == EROFS ? YLIB_ERR_READ_ONLY_FS : YLIB_ERR_MKDIR;
}

// The volume's "@tmp", made 0777 when it is not a folder, opened without
// following a link.
ylib::UniqueFd OpenTmp(const std::string &tmp)
{
    // lstat judges the entry itself, so a link named "@tmp" does not pass as a folder; mkdir then
    // fails on it with EEXIST.
    struct stat st {};
    if (lstat(tmp.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        // The umask can take bits from mkdir's mode, so the wide mode is set in a second step.
        if (mkdir(tmp.c_str(), 0700) != 0 || !zelk::share::move::ChmodFolder(tmp, 0777)) {
            const int err = errno;
            YLOG_ERR("Failed to mkdir [%s], errno=%d/%m", tmp.c_str(), err);
            YLIB_SET_ERR(TmpMkdirCode(err));
            return ylib::UniqueFd();
        }
    }
    ylib::UniqueFd fd(open(tmp.c_str(), kDirFlags));
    if (!fd.Valid()) {
        YLOG_ERR("Failed to mkdir [%s], errno=%d/%m", tmp.c_str(), errno);
        YLIB_SET_ERR(YLIB_ERR_MKDIR);
    }
    return fd;
}

// A folder of a deeper path inside "@tmp": made 0700 when missing, and only
// a folder of ours that others cannot write is entered, so nobody else
// chooses where a share's folder lands.
ylib::UniqueFd EnterFolder(int parent, const std::string &name, const std::string &shown)
{
    // EEXIST is no failure here: a folder left by an earlier move is used again if it passes the
    // owner and mode test below.
    if (mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
        const int err = errno;
        YLOG_ERR("Failed to mkdir [%s], errno=%d/%m", shown.c_str(), err);
        YLIB_SET_ERR(TmpMkdirCode(err));
        return ylib::UniqueFd();
    }
    ylib::UniqueFd fd(openat(parent, name.c_str(), kDirFlags));
    struct stat st {};
    // The test runs on the opened descriptor, so what is checked is what gets entered. 022 covers
    // the write bits of group and others: 0755 passes, 0775 is refused.
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0 || st.st_uid != geteuid() ||
        (st.st_mode & 022) != 0) {
        YLOG_ERR("Failed to mkdir [%s], errno=%d/%m", shown.c_str(), EEXIST);
        YLIB_SET_ERR(YLIB_ERR_MKDIR);
        return ylib::UniqueFd();
    }
    return fd;
}

// A move into "@tmp" killed on a kernel without renameat2 may have left the
// no-replace rename's placeholder under an earlier second's name; the move
// asked again takes a new one. Such a placeholder of this folder's name is
// cleared once the folder is moved.
void ClearLeftPlaceholders(int dir, const std::string &name)
{
    // closedir() also closes the descriptor it reads from, so the listing gets a duplicate and the
    // caller's dir stays open.
    const int copy = fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return;
    DIR *listing = fdopendir(copy);
    if (listing == nullptr) {
        close(copy);
        return;
    }
    const std::string stem = name + ".";
    while (const dirent *entry = readdir(listing)) {
        const std::string_view seen(entry->d_name);
        // For the name "a" the stem is "a.": "a.1700000000" matches, while "a." and "a.b.17" do
        // not.
        if (seen.size() > stem.size() && seen.starts_with(stem) &&
            seen.find_first_not_of("0123456789", stem.size()) == std::string_view::npos)
            (void)ylib::RemoveLeftPlaceholderAt(dir, entry->d_name);
    }
    closedir(listing);
}

// The components of a normalised path.
std::vector<std::string> Components(std::string_view rest)
{
    // "photo/a" gives {"photo", "a"}, and a text without a slash gives one element. The list is
    // never empty, so back() may be used on it.
    std::vector<std::string> parts;
    for (std::size_t slash; (slash = rest.find('/')) != std::string_view::npos;
         rest.remove_prefix(slash + 1))
        parts.emplace_back(rest.substr(0, slash));
    parts.emplace_back(rest);
    return parts;
}

// For "/volume1/photo/a" the folder ends up as "/volume1/@tmp/photo/a.<seconds>", where VolumeOf
// gives "/volume1".
int Move2Tmp(const char *szPath, char *szBuf, int cbBuf)
{
    const std::string path(szPath);
    std::string volume;
    if (!zelk::share::move::VolumeOf(path, volume))
        return -1;
    const std::string tmp = volume + "/" ZELK_SHARE_TMP_DIR;
    ylib::UniqueFd dir = OpenTmp(tmp);
    if (!dir.Valid())
        return -1;
    const std::vector<std::string> parts = Components(std::string_view(path).substr(volume.size() + 1));
    std::string shown = tmp;
    // The last component is left out because it is the folder being moved; with a single component
    // the loop does not run and the target is "@tmp" itself.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        shown += "/" + parts[i];
        // The child is opened through the old descriptor before the assignment replaces it, so
        // only one level is held afterwards.
        dir = EnterFolder(dir.Get(), parts[i], shown);
        if (!dir.Valid())
            return -1;
    }
    // The suffix counts whole seconds, so a second move of the same name within one second meets a
    // taken name and fails rather than replacing it.
    const std::string name = parts.back() + "." + std::to_string(static_cast<long>(time(nullptr)));
    const std::string moved = shown + "/" + name;
    // The length is checked before the rename, with one byte kept for the terminator; otherwise
    // the folder could be moved without the caller learning where to.
    if (moved.size() >= static_cast<std::size_t>(cbBuf)) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return -1;
    }
    if (ylib::MoveFolderNoReplaceAt(AT_FDCWD, path, dir.Get(), name) != 0) {
        // errno is saved first, since logging may change it before the error code is chosen.
        const int err = errno;
        YLOG_ERR("Failed to rename [%s] to [%s], errno=%d/%m", szPath, moved.c_str(), err);
        YLIB_SET_ERR(err == EROFS ? YLIB_ERR_READ_ONLY_FS : ZELK_ERR_SHARE_PUT);
        return -1;
    }
    ClearLeftPlaceholders(dir.Get(), parts.back());
    // The folder has already moved, so a failure here is logged and the call still goes on to
    // report the new path.
    if (ZELKEACopy(szPath, moved.c_str(), 1, 0, -1, -1, 0, 0) != 0)
        YLOG_ERR("Fail to move the EA of %s to %s.[0x%04X %s:%d]", szPath, moved.c_str(),
                 YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
    return zelk::share::move::CopyOut(moved, szBuf, cbBuf);
}

}  // namespace

extern "C" int ZELKShareMove2Tmp(const char *szPath, char *szBuf, int cbBuf)
{
    if (szPath == nullptr || szBuf == nullptr || cbBuf < 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // A path outside "/volume" gets its own error code, so this test comes before the general form
    // check.
    if (!std::string_view(szPath).starts_with("/volume")) {
        YLIB_SET_ERR(ZELK_ERR_SHARE_PATH_NOT_ABS);
        return -1;
    }
    if (!zelk::share::IsNormalVolumePath(szPath)) {
        YLOG_ERR("Bad parameters: %s", szPath);
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Strings and vectors below may throw bad_alloc, which is turned into an error code here
    // instead of reaching a C caller.
    try {
        return Move2Tmp(szPath, szBuf, cbBuf);
    } catch (const std::bad_alloc &) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
}
