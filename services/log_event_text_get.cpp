#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <syslog.h>

#include "core/internal/error_keep.h"
#include "core/internal/log.h"
#include "services/internal/log_text.h"
#include "ylib_file.h"
#include "zelk_log.h"

namespace {

// Adds one section of the texts file to the cache; false when the section is
// missing or cannot be read.
bool LoadEventSection(ylib::eventlog::TextCache &cache, const std::string &file,
                      const char *section)
{
    ylib::ErrorStateKeeper keep;
    ylib::SzHashPtr pairs(YLIBCSzHashAlloc(2048));
    if (pairs == nullptr) {
        syslog(LOG_ERR, "malloc event hash failed");
        return false;
    }
    const int n = ylib::WithBlockAddress(
        pairs, [&](YLIBSZHASH **pp) { return YLIBCFileGetSection(file.c_str(), section, pp); });
    if (n <= 0 || pairs == nullptr)
        return false;
    ylib::SzListPtr keys(YLIBCSzListAlloc(1024));
    if (keys == nullptr || ylib::WithBlockAddress(keys, [&](YLIBSZLIST **pp) {
                               return YLIBCSzHashEnumKey(pairs.get(), pp);
                           }) < 0)
        return false;
    for (int i = 0; keys != nullptr && i < keys->nItem; ++i) {
        const char *key = YLIBCSzListGet(keys.get(), i);
        const char *value = key != nullptr ? YLIBCSzHashGetValue(pairs.get(), key) : nullptr;
        if (value != nullptr)
            cache.texts[key] = value;
    }
    return true;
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
    if (cache.filled && cache.lang != szLang)
        ZELKLogEventTextCacheFree();
    cache.filled = true;
    cache.lang = szLang;
    auto found = cache.texts.find(key);
    if (found == cache.texts.end()) {
        if (!LoadEventSection(cache, file, section)) {
            syslog(LOG_ERR, "section %s not found in %s", section, file.c_str());
            return nullptr;
        }
        found = cache.texts.find(key);
        if (found == cache.texts.end()) {
            // Later look-ups of the id fail without reading the file again.
            cache.texts.emplace(key, std::string());
            syslog(LOG_ERR, "event %s not found in %s", key, section);
            return nullptr;
        }
    }
    const std::string &text = found->second;
    if (text.empty())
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
