#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <syslog.h>

#include "core/internal/error_keep.h"
#include "services/internal/log_text.h"
#include "ylib_file.h"
#include "zelk_log.h"

namespace {

// Loads one section of the texts file into the cache; false when the
// section is missing or cannot be read.
bool LoadEventSection(ylib::eventlog::TextCache &cache, const std::string &file,
                      const char *section)
{
    ylib::ErrorStateKeeper keep;
    const int n = ylib::WithBlockAddress(cache.hash, [&](YLIBSZHASH **pp) {
        return YLIBCFileGetSection(file.c_str(), section, pp);
    });
    return n > 0 && cache.hash != nullptr;
}

}  // namespace

extern "C" char *ZELKLogEventTextGet(uint32_t eventId, const char *szLang, const char *szArg1,
                                     const char *szArg2, const char *szArg3, const char *szArg4)
{
    using namespace ylib::eventlog;
    if (!ValidLanguage(szLang))
        return nullptr;
    char key[16];
    char section[16];
    std::snprintf(key, sizeof key, "%lX", static_cast<unsigned long>(eventId));
    std::snprintf(section, sizeof section, "%lX",
                  static_cast<unsigned long>(eventId & 0xFFF00000u));
    const std::string file = TextsFile(szLang);

    TextCache &cache = EventTexts();
    if (cache.hash != nullptr && cache.lang != szLang)
        ZELKLogEventTextCacheFree();
    const char *text = cache.hash != nullptr ? YLIBCSzHashGetValue(cache.hash.get(), key) : nullptr;
    if (text == nullptr) {
        if (cache.hash == nullptr) {
            cache.hash.reset(YLIBCSzHashAlloc(2048));
            if (cache.hash == nullptr) {
                syslog(LOG_ERR, "malloc event hash failed");
                return nullptr;
            }
            cache.lang = szLang;
        }
        if (!LoadEventSection(cache, file, section)) {
            syslog(LOG_ERR, "section %s not found in %s", section, file.c_str());
            return nullptr;
        }
        text = YLIBCSzHashGetValue(cache.hash.get(), key);
        if (text == nullptr) {
            // Later look-ups of the id fail without reading the file again.
            ylib::ErrorStateKeeper keep;
            ylib::WithBlockAddress(cache.hash,
                                   [&](YLIBSZHASH **pp) { return YLIBCSzHashSetValue(pp, key, ""); });
            syslog(LOG_ERR, "event %s not found in %s", key, section);
            return nullptr;
        }
    }
    if (*text == '\0')
        return nullptr;

    std::string filled(text);
    const char *const args[4] = {szArg1, szArg2, szArg3, szArg4};
    for (int i = 0; i < 4; ++i) {
        if (args[i] == nullptr || *args[i] == '\0')
            continue;  // an empty argument leaves its placeholder standing
        const char placeholder[3] = {'@', static_cast<char>('1' + i), '\0'};
        const std::size_t at = filled.find(placeholder);
        if (at == std::string::npos)
            continue;
        std::string arg(args[i]);
        BlankControls(arg);
        filled.replace(at, 2, arg);
    }
    return strdup(filled.c_str());
}
