#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/internal/log.h"
#include "shares/internal/findex_queue.h"
#include "shares/internal/index_support.h"
#include "shares/share_db.h"
#include "zelk_index.h"
#include "zelk_share.h"

namespace {

// A line break in a path would end its line early and let the rest pass for
// requests of its own ("R:", "D:").
bool findex_breaks_lines(std::string_view path)
{
    return path.find_first_of("\r\n") != std::string_view::npos;
}

// The absolute, indexable form of a caller's path; nullopt with 0x0D00.
std::optional<std::string> findex_indexable(const char *szPath)
{
    auto full = zelk::findex::AbsolutePath(szPath);
    // The daemon reads paths of at most 4095 characters.
    if (!full || full->size() > 4095 || !zelk::findex::IndexablePath(*full) ||
        findex_breaks_lines(*full)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return std::nullopt;
    }
    return full;
}

// The text after the share's path and its "/".
std::string_view findex_relative(std::string_view path, std::string_view sharePath)
{
    path.remove_prefix(std::min(path.size(), sharePath.size()));
    if (path.starts_with('/'))
        path.remove_prefix(1);
    return path;
}

} // namespace

extern "C" int ZELKFIndexAdd(const char *szPath, const char *szOtherPath, int op)
{
    if (!zelk::index::SwitchOn(zelk::index::Switch::FileIndex)) {
        YLIB_SET_ERR(YLIB_ERR_NOT_SUPPORTED);
        return -1;
    }
    if (szPath == nullptr || szPath[0] == '\0' || (op == ZELK_FINDEX_RENAME && szOtherPath == nullptr)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (op <= 0 || op == 7 || op > ZELK_FINDEX_REINDEX)
        return -1;
    std::optional<std::string> path = findex_indexable(szPath);
    if (!path)
        return -1;
    PZELKSHARE share = nullptr;
    if (ZELKShareGetByAttrStr(path->c_str(), ZELK_SHARE_ATTR_PATH, &share) != 0) {
        ZELKShareFree(share);
        return -1;
    }
    const zelk::share::ShareBlock owner(share);
    if ((share->flags & ZELKSHARE_FLAG_FILEINDEX) == 0) {
        YLIB_SET_ERR(ZELK_ERR_FINDEX_OFF);
        return -1;
    }
    const std::string_view sharePath(share->szPath);
    const bool inBin = zelk::findex::InShareRecycle(*path, sharePath);
    std::optional<std::string> other;
    if (op != ZELK_FINDEX_RENAME) {
        if (inBin) {
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
            return -1;
        }
    } else {
        other = findex_indexable(szOtherPath);
        if (!other)
            return -1;
        // Both ends inside the share that holds the old path: the daemon's
        // paths are relative to one share.
        if (!zelk::share::PathInShare(*other, sharePath)) {
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
            return -1;
        }
        const bool otherInBin = zelk::findex::InShareRecycle(*other, sharePath);
        if (inBin && otherInBin) {
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
            return -1;
        }
        // A move out of the bin or into it is one request for the end outside
        // it, in the daemon's letters.
        if (inBin) {
            op = ZELK_FINDEX_DEL_DIR;
            path = std::move(other);
            other.reset();
        } else if (otherInBin) {
            op = ZELK_FINDEX_ADD_DIR;
            other.reset();
        }
    }
    char szQueue[4096];
    if (ZELKShareFIndexQueuePathGet(share->szName, szQueue, sizeof szQueue) < 0)
        return -1;
    std::string line;
    switch (op) {
    case ZELK_FINDEX_ADD:
        line = "a:";
        break;
    case ZELK_FINDEX_DEL:
        line = "d:";
        break;
    case ZELK_FINDEX_ADD_DIR:
        line = "A:";
        break;
    case ZELK_FINDEX_RENAME:
        line = "N:";
        break;
    case ZELK_FINDEX_UPDATE:
        line = "U:";
        break;
    case ZELK_FINDEX_DEL_DIR:
        line = "D:";
        break;
    default:
        line = "R:";
        break;
    }
    if (op != ZELK_FINDEX_REINDEX) {
        line += findex_relative(*path, sharePath);
        if (op == ZELK_FINDEX_RENAME) {
            line += ':';
            line += findex_relative(*other, sharePath);
        }
    }
    line += '\n';
    return zelk::findex::AppendLine(szQueue, line, op == ZELK_FINDEX_REINDEX) ? 0 : -1;
}
