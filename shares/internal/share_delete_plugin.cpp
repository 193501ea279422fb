/*
 * Puts a deletion batch into the arguments of a plug-in run that the caller owns, and finds
 * folders that earlier moves left in "@tmp". ShareDeletePluginArgsSet reads the batch at the
 * moment of the call, so it must be called again once results change. MovedAside walks down by
 * descriptor to the folder holding the moved data and lets MovedName pick the entries, in either
 * the plain or the stamped form. The two functions share no state.
 */
#include "shares/internal/share_delete_plugin.h"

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
bool SetItemArg(PLUGIN_COMMON_DATA *pPlugin, const char *szName, int i, const char *szValue)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s_%d", szName, i);
    return ZELKPluginSetArg(pPlugin, name, szValue) == 0;
}

// A folder below "@tmp" that a move made: ours, closed to others.
bool FolderOfOurs(const struct stat &st)
{
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 022) == 0;
}

// Takes the digits (at least one) at the start of text.
bool TakeDigits(std::string_view &text)
{
    // The digits are only counted and cut off, never turned into a number, so a run of any length
    // is accepted. Without a digit, text stays as it was.
    std::size_t n = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9')
        ++n;
    text.remove_prefix(n);
    return n > 0;
}

// "<name>.<digits>", or "<name><suffix><digits>.<digits>" with a stamped
// suffix: the name a move into "@tmp" gives a folder.
bool MovedName(std::string_view entry, std::string_view name, std::string_view stampedSuffix)
{
    if (!entry.starts_with(name))
        return false;
    entry.remove_prefix(name.size());
    if (!stampedSuffix.empty()) {
        if (!entry.starts_with(stampedSuffix))
            return false;
        entry.remove_prefix(stampedSuffix.size());
        if (!TakeDigits(entry))
            return false;
    }
    if (!entry.starts_with('.'))
        return false;
    entry.remove_prefix(1);
    // The order matters: TakeDigits shortens entry before the test for leftovers, which turns down
    // "photo.34.bak".
    return TakeDigits(entry) && entry.empty();
}

}  // namespace

std::vector<std::string> MovedAside(const std::string &sharePath, std::string_view stampedSuffix)
{
    std::vector<std::string> found;
    if (!zelk::share::IsNormalVolumePath(sharePath.c_str()))
        return found;
    constexpr int kDir = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // The search starts at 1 to pass the leading slash: "/volume1/a/photo" splits at index 8 into
    // "/volume1" and "a/photo".
    const std::size_t volumeEnd = sharePath.find('/', 1);
    const std::string volume = sharePath.substr(0, volumeEnd);
    std::string shown = volume + "/" ZELK_SHARE_TMP_DIR;
    ylib::UniqueFd dir(open(shown.c_str(), kDir));
    if (!dir.Valid())
        return found;
    // The parents of the share's folder as the move made them in "@tmp".
    std::string_view rest = std::string_view(sharePath).substr(volumeEnd + 1);
    // Ends with rest holding the last name alone. The suffix plays no part here, since it belongs
    // to that name and not to the parents.
    for (std::size_t slash; (slash = rest.find('/')) != std::string_view::npos;
         rest.remove_prefix(slash + 1)) {
        const std::string part(rest.substr(0, slash));
        ylib::UniqueFd next(openat(dir.Get(), part.c_str(), kDir));
        struct stat st {};
        if (!next.Valid() || fstat(next.Get(), &st) != 0 || !FolderOfOurs(st))
            return found;
        // shown follows the descriptor down, as the results are given as full paths while the
        // checks go through the descriptor.
        shown += "/" + part;
        dir = std::move(next);
    }
    DIR *list = fdopendir(dir.Get());
    if (list == nullptr)
        return found;
    // From here the stream owns the descriptor, so dir must give it up or it would be closed
    // twice.
    const int fd = dir.Release();
    while (const dirent *entry = readdir(list)) {
        // The name is tested first, so only fitting entries cost a stat. Results come in the order
        // of the folder, not by age.
        struct stat st {};
        // The share's own folder keeps the mode it had (0777 for most).
        if (MovedName(entry->d_name, rest, stampedSuffix) &&
            fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
            st.st_uid == geteuid())
            found.push_back(shown + "/" + entry->d_name);
    }
    closedir(list);
    return found;
}

int ShareDeletePluginArgsSet(PLUGIN_COMMON_DATA *pPlugin, const SHARE_DELETE_PLUGIN_DATA &batch)
{
    if (batch.results == nullptr || batch.shares == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (ZELKPluginSetArgInt(pPlugin, "NITEMS", batch.count) != 0 ||
        ZELKPluginSetArgInt(pPlugin, "CLEAN_DATA", batch.cleanData) != 0)
        return -1;
    // A count of 0 sets no item variables, but NITEMS, CLEAN_DATA and RESULT are still given.
    for (int i = 0; i < batch.count; ++i) {
        const ZELKSHARE *share = batch.shares[i];
        if (share == nullptr)
            continue;
        // The number is the place in the batch, so an item without a record leaves a gap that
        // scripts counting up to NITEMS will meet.
        const int no = i + 1;
        char status[32];
        char result[16];
        std::snprintf(result, sizeof result, "0x%04X", static_cast<unsigned>(batch.results[i]));
        // The first argument that fails ends the call, leaving those set before it in place and
        // RESULT not yet set.
        if (ShareStatusStrGet(share->flags, status, sizeof status) != 0 ||
            !SetItemArg(pPlugin, "SHARE_NAME", no, share->szName != nullptr ? share->szName : "") ||
            !SetItemArg(pPlugin, "SHARE_PATH", no, share->szPath != nullptr ? share->szPath : "") ||
            !SetItemArg(pPlugin, "SHARE_STATUS", no, status) ||
            !SetItemArg(pPlugin, "SHARE_OP_RESULT", no, result))
            return -1;
    }
    return ZELKPluginSetArgInt(pPlugin, "RESULT", batch.result) == 0 ? 0 : -1;
}

}  // namespace zelk::share::del
