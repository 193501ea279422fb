/*
 * Makes the finished text of an event from its template and up to four arguments. The result is a
 * malloc'd copy that the caller must free, or null.
 */
#include <cstring>
#include <string>
#include <string_view>

#include "services/internal/log_text.h"
#include "zelk_log.h"

extern "C" char *ZELKLogEventTextGet(uint32_t eventId, const char *szLang, const char *szArg1,
                                     const char *szArg2, const char *szArg3, const char *szArg4)
{
    using namespace ylib::eventlog;
    if (!ValidLanguage(szLang))
        return nullptr;
    const std::string *text = EventTemplate(eventId, szLang);
    if (text == nullptr)
        return nullptr;
    const char *const given[4] = {szArg1, szArg2, szArg3, szArg4};
    std::string_view args[4];
    // A string_view must not be made from a null pointer, so a null argument stays an empty view.
    for (int i = 0; i < 4; ++i)
        if (given[i] != nullptr)
            args[i] = given[i];
    std::string filled;
    AppendEventText(filled, *text, args);
    return strdup(filled.c_str());
}
