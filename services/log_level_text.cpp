/*
 * Finds the display text of a log level in the texts file of a language. The result lives in one
 * static buffer that the next call overwrites, so callers must not free it and must not share it
 * between threads.
 */
#include <cstdio>

#include "core/internal/error_keep.h"
#include "core/internal/owned_containers.h"
#include "services/internal/log_ring.h"
#include "ylib_file.h"
#include "zelk_log.h"

extern "C" const char *ZELKLogLevelText(int level, const char *szLang)
{
    // Room for level texts of other languages, which the 12 bytes of the
    // first design did not have.
    static char szText[128];
    // Set first, so that every early return gives this text and not the one of the previous call.
    std::snprintf(szText, sizeof szText, "Unknown");
    if (!ylib::eventlog::ValidLanguage(szLang))
        return szText;
    ylib::SzHashPtr hash(YLIBCSzHashAlloc(512));
    if (hash == nullptr)
        return szText;
    const int low = level & 0xFF;
    char key[16];
    // Only the low byte of the level counts: 0x102 gives key 11000002, while 7 lies outside 1 to 3
    // and gives 11000000.
    std::snprintf(key, sizeof key, "%d", low >= 1 && low <= 3 ? 11000000 + low : 11000000);
    ylib::ErrorStateKeeper keep;
    const std::string file = ylib::eventlog::TextsFile(szLang);
    if (ylib::WithBlockAddress(hash, [&](YLIBSZHASH **pp) {
            return YLIBCFileGetSection(file.c_str(), "11000000", pp);
        }) > 0) {
        if (const char *value = YLIBCSzHashGetValue(hash.get(), key); value != nullptr) {
            std::string text(value);
            ylib::eventlog::BlankControls(text);
            // Leaves one of the 128 bytes for the terminator.
            const std::size_t keep_ = ylib::eventlog::Utf8Prefix(text, sizeof szText - 1);
            std::snprintf(szText, sizeof szText, "%.*s", static_cast<int>(keep_), text.c_str());
        }
    }
    return szText;
}
