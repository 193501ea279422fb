/*
 * Tells the plug-in scripts about a batch of share deletions and finds the data earlier deletions
 * left behind. ShareDeletePluginInit must come first; the caller then fills in the batch result,
 * and each ShareDeletePluginAction sends the current values through ShareDeletePluginArgsSet
 * before the scripts run; ShareDeletePluginExit ends the sequence. The context only points at the
 * caller's arrays, so codes changed between two actions reach the second one. MovedAside stands
 * apart and needs no context.
 */
#include "shares/internal/share_delete.h"

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "shares/volume_path.h"
#include "zelk_share.h"

namespace zelk::share::del {

namespace {

// "<name>_<i>" = value.
bool SetItemArg(SHARE_DELETE_PLUGIN_DATA *pCtx, const char *szName, int i, const char *szValue)
{
    // Room to spare: the longest name used, "SHARE_OP_RESULT_" with a ten-digit number, takes 26
    // characters and the NUL.
    char name[64];
    std::snprintf(name, sizeof name, "%s_%d", szName, i);
    return ZELKPluginSetArg(&pCtx->pluginData, name, szValue) == 0;
}

// A folder below "@tmp" that a move made: ours, closed to others.
bool FolderOfOurs(const struct stat &st)
{
    // 022 is the write bit of group and others: 0755 passes, 0775 leaves 020 and is refused.
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 022) == 0;
}

// "<name>.<digits>": the name a move into "@tmp" gives a folder.
bool MovedName(std::string_view entry, std::string_view name)
{
    // The 2 stands for the dot and at least one digit, and also keeps the index below in range.
    // For "photo", the entry "photo.17" passes, while "photo." is too short and "photo.old" fails
    // on its first letter.
    if (entry.size() < name.size() + 2 || !entry.starts_with(name) || entry[name.size()] != '.')
        return false;
    for (const char c : entry.substr(name.size() + 1))
        if (c < '0' || c > '9')
            return false;
    return true;
}

}  // namespace

std::vector<std::string> MovedAside(const std::string &sharePath)
{
    std::vector<std::string> found;
    if (!zelk::share::IsNormalVolumePath(sharePath.c_str()))
        return found;
    // O_NOFOLLOW guards only the last part of a path, which is why the parents are opened one at a
    // time below.
    constexpr int kDir = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const std::size_t volumeEnd = sharePath.find('/', 1);
    const std::string volume = sharePath.substr(0, volumeEnd);
    std::string shown = volume + "/" ZELK_SHARE_TMP_DIR;
    ylib::UniqueFd dir(open(shown.c_str(), kDir));
    if (!dir.Valid())
        return found;
    // The parents of the share's folder as the move made them in "@tmp".
    std::string_view rest = std::string_view(sharePath).substr(volumeEnd + 1);
    // For "/volume1/a/b/photo", rest starts as "a/b/photo"; the loop enters "a" and then "b" below
    // "@tmp" and leaves rest as "photo", the name to look for. A parent that is missing or fails
    // the test ends the search with an empty answer.
    for (std::size_t slash; (slash = rest.find('/')) != std::string_view::npos;
         rest.remove_prefix(slash + 1)) {
        const std::string part(rest.substr(0, slash));
        ylib::UniqueFd next(openat(dir.Get(), part.c_str(), kDir));
        struct stat st {};
        if (!next.Valid() || fstat(next.Get(), &st) != 0 || !FolderOfOurs(st))
            return found;
        shown += "/" + part;
        dir = std::move(next);
    }
    DIR *list = fdopendir(dir.Get());
    if (list == nullptr)
        return found;
    // Released only now: once fdopendir has succeeded the stream owns the descriptor and closedir
    // closes it, while on failure dir still does. The bare number stays usable for fstatat until
    // then.
    const int fd = dir.Release();
    while (const dirent *entry = readdir(list)) {
        // Links are not followed, so a link with a fitting name is seen as a link and left out.
        struct stat st {};
        // The share's own folder keeps the mode it had (0777 for most).
        if (MovedName(entry->d_name, rest) &&
            fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
            st.st_uid == geteuid())
            found.push_back(shown + "/" + entry->d_name);
    }
    closedir(list);
    return found;
}

int ShareDeletePluginInit(SHARE_DELETE_PLUGIN_DATA *pCtx, const int *results,
                          const ZELKSHARE *const *shares, int count, int cleanData)
{
    if (pCtx == nullptr || results == nullptr || shares == nullptr || count < 1) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    *pCtx = SHARE_DELETE_PLUGIN_DATA{};
    // The result field is no parameter here: it stays 0 until the caller sets it.
    pCtx->results = results;
    pCtx->shares = shares;
    pCtx->count = count;
    pCtx->cleanData = cleanData;
    if (ZELKPluginInit("share", "share_delete", &pCtx->pluginData) != 0) {
        YLOG_ERR("Fail to do plugin init[0x%04X %s:%d]", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                 YLIBCErrorGetLine());
        // ShareDeletePluginAction demands exactly 1 here, so it refuses a context whose start
        // failed.
        pCtx->pluginData.initialised = 0;
        return -1;
    }
    return 0;
}

int ShareDeletePluginArgsSet(SHARE_DELETE_PLUGIN_DATA *pCtx)
{
    if (pCtx == nullptr || pCtx->results == nullptr || pCtx->shares == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (ZELKPluginSetArgInt(&pCtx->pluginData, "NITEMS", pCtx->count) != 0 ||
        ZELKPluginSetArgInt(&pCtx->pluginData, "CLEAN_DATA", pCtx->cleanData) != 0)
        return -1;
    for (int i = 0; i < pCtx->count; ++i) {
        const ZELKSHARE *share = pCtx->shares[i];
        // Numbers follow the position in the batch and are not closed up: of three items with the
        // second lacking a record, the scripts get NITEMS 3 and only the variables ending in _1
        // and _3.
        if (share == nullptr)
            continue;
        const int no = i + 1;
        char status[32];
        char result[16];
        // The cast prints a negative code as its bit pattern: -1 becomes "0xFFFFFFFF", which still
        // fits.
        std::snprintf(result, sizeof result, "0x%04X", static_cast<unsigned>(pCtx->results[i]));
        if (ShareStatusStrGet(share->flags, status, sizeof status) != 0 ||
            !SetItemArg(pCtx, "SHARE_NAME", no, share->szName != nullptr ? share->szName : "") ||
            !SetItemArg(pCtx, "SHARE_PATH", no, share->szPath != nullptr ? share->szPath : "") ||
            !SetItemArg(pCtx, "SHARE_STATUS", no, status) ||
            !SetItemArg(pCtx, "SHARE_OP_RESULT", no, result))
            return -1;
    }
    return ZELKPluginSetArgInt(&pCtx->pluginData, "RESULT", pCtx->result) == 0 ? 0 : -1;
}

int ShareDeletePluginAction(int action, SHARE_DELETE_PLUGIN_DATA *pCtx)
{
    // The flag is tested first, so no argument is set on plug-in data that was not started.
    if (pCtx == nullptr || pCtx->pluginData.initialised != 1 || ShareDeletePluginArgsSet(pCtx) != 0)
        return -1;
    return ZELKPluginAction(action, &pCtx->pluginData);
}

int ShareDeletePluginExit(SHARE_DELETE_PLUGIN_DATA *pCtx)
{
    if (pCtx == nullptr)
        return -1;
    // A failure here does not change the answer, as the batch itself is already over.
    if (ZELKPluginExit(&pCtx->pluginData) != 0)
        YLOG_ERR("Fail to do plugin exit[0x%04X %s:%d]", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                 YLIBCErrorGetLine());
    return 0;
}

}  // namespace zelk::share::del
