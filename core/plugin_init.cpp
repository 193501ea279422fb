/*
 * Prepares a plugin context: checks the event name, allocates the script list and the argument
 * table, looks up the module's version and scans for its scripts. The initialised mark is set
 * last, so ZELKPluginAction returns 0 without running anything on a context whose setup stopped
 * halfway. What was allocated by then stays in the context until ZELKPluginExit frees it.
 */
#include <cstring>
#include <string_view>

#include "core/internal/error_keep.h"
#include "core/internal/log.h"
#include "core/internal/plugin.h"

namespace {

// The event names a folder below the script folders: never an absolute path
// or a way out of them.
bool event_is_sound(const char *szEvent)
{
    const std::string_view event(szEvent);
    if (event.empty() || event.front() == '/')
        return false;
    // Checks the parts between slashes one by one: "a/../b" yields "a" and then "..", which is
    // refused, while "a..b" is a single part and passes.
    size_t start = 0;
    while (start <= event.size()) {
        const size_t end = event.find('/', start);
        const std::string_view part =
            event.substr(start, end == std::string_view::npos ? event.size() - start : end - start);
        if (part == "..")
            return false;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return true;
}

// The context is cleared without freeing what it held, so one already in use must go through
// ZELKPluginExit first.
int init(const char *szModule, const char *szEvent, PLUGIN_COMMON_DATA *pCtx)
{
    if (pCtx == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    *pCtx = PLUGIN_COMMON_DATA{};
    if (szModule == nullptr || szEvent == nullptr || !event_is_sound(szEvent)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    pCtx->plugins = YLIBCSzListAlloc(1024);
    pCtx->args = YLIBCSzHashAlloc(1024);
    if (pCtx->plugins == nullptr || pCtx->args == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return -1;
    }
    const PLUGIN_MOD_VER *ver = ylib::plugin::ZELKPluginIModVerGet(szModule);
    if (ver == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (ylib::plugin::ZELKPluginIScan(szEvent, ver->major, ver->minor, &pCtx->plugins) != 0)
        return -1;
    pCtx->initialised = 1;
    return 0;
}

}  // namespace

extern "C" int ZELKPluginInit(const char *szModule, const char *szEvent,
                              PLUGIN_COMMON_DATA *pstPluginCommonData)
{
    ylib::ErrorStateKeeper keep;
    if (init(szModule, szEvent, pstPluginCommonData) == 0)
        return 0;
    YLOG_ERR("Plugin init Failed (module %s envent %s) [0x%04X %s:%d]",
             szModule ? szModule : "(null)", szEvent ? szEvent : "(null)", YLIBCErrorGetCode(),
             YLIBCErrorGetFile(), YLIBCErrorGetLine());
    return -1;
}
