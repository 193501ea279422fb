/*
 * Turns a caller's path into the one handed to the media indexer. Paths under the service homes
 * are resolved to their real location, other relative paths become absolute, and other absolute
 * paths come back as they are. The result may therefore be szPath itself with szBuf left
 * unwritten, so callers must use the returned pointer and keep szPath alive as long as it.
 */
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/internal/log.h"
#include "shares/internal/index_support.h"
#include "zelk_index.h"

namespace {

bool media_path_put(std::string_view text, char *szBuf, int cbBuf)
{
    // The NUL needs a byte too: a buffer of 10 takes at most 9 characters.
    if (text.size() >= static_cast<size_t>(cbBuf)) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return false;
    }
    std::memcpy(szBuf, text.data(), text.size());
    szBuf[text.size()] = '\0';
    return true;
}

} // namespace

extern "C" const char *ZELKIndexMediaPathGet(const char *szPath, char *szBuf, int cbBuf)
{
    if (szPath == nullptr || szBuf == nullptr || cbBuf <= 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    const bool absolute = szPath[0] == '/';
    const auto full = zelk::index::AbsoluteOf(szPath);
    if (!full) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    if (full->starts_with(ZELK_INDEX_SERVICE_HOMES)) {
        // The service link hides which volume holds the homes; the indexer
        // wants the real path inside the "homes" share.
        char szReal[PATH_MAX];
        // When the path cannot be resolved, it falls through and is treated like a path outside
        // the homes.
        if (::realpath(full->c_str(), szReal) != nullptr)
            return media_path_put(szReal, szBuf, cbBuf) ? szBuf : nullptr;
    }
    if (absolute)
        return szPath;
    return media_path_put(*full, szBuf, cbBuf) ? szBuf : nullptr;
}
