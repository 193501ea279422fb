/*
 * Sends a notification by tag with the default filter file, preferring the custom template.
 */
#include <string>

#include "zelk_notify.h"

extern "C" int ZELKSysNotifyISendByTag(const char *szTag, PYLIBSZHASH *ppshValues, void *pContext)
{
    const std::string customFile = std::string(ZELK_NOTIFY_CUSTOM_DIR) + ZELK_NOTIFY_TEMPLATE;
    std::string subject(4096, '\0'), body(4096, '\0');
    const char *folder = nullptr;
    // The custom folder is used only if its template has a section for this tag. Otherwise the
    // folder stays null and the dispatcher keeps the configured template directories.
    if (szTag != nullptr && ZELKSysNotifyGetNotificationContent(customFile.c_str(), szTag, subject.data(), 4096,
                                                                body.data(), 4096) == 0)
        folder = ZELK_NOTIFY_CUSTOM_DIR;
    return ZELKSysNotifyISendWithFilter(szTag, folder, ZELK_NOTIFY_FILTER_FILE, ppshValues, pContext);
}
