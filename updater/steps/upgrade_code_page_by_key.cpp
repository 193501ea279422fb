/*
 * Replaces the code page number stored under one key with a three-letter language code. The value
 * is read, checked for being a language code already, and otherwise looked up in a fixed table. A
 * failed write is only logged, since the caller gets no result.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_file.h"
#include "ylib_info.h"

namespace {

struct CodePage {
    const char *number, *language;
};
constexpr CodePage kCodePages[] = {
    {"852", "plk"}, {"866", "rus"}, {"932", "jpn"}, {"936", "chs"},
    {"949", "krn"}, {"950", "cht"}, {"1254", "trk"},
};
constexpr const char *kDefaultLanguage = "enu";

// The default "enu" has no row in the table, so it is compared on its own; without that, a
// converted default would not be recognised.
bool IsLanguageCode(const char *value)
{
    if (strcmp(value, kDefaultLanguage) == 0) return true;
    for (const CodePage &c : kCodePages)
        if (strcmp(value, c.language) == 0) return true;
    return false;
}

}  // namespace

extern "C" void UpgradeCodePageByKey(const char *szKey)
{
    if (szKey == nullptr) return;
    char value[8] = "";
    if (YLIBCFileGetKeyValue(YLIB_INFO_CONF, szKey, value, sizeof value, 0) <= 0 ||
        value[0] == '\0')
        strcpy(value, "850");
    // A run after an interrupted upgrade finds the language code that the
    // first run wrote: it stays, and never turns into the default.
    if (IsLanguageCode(value)) {
        STEP_LOG("%s", "UpgradeCodePageByKey");
        return;
    }
    const char *language = kDefaultLanguage;
    // "932" becomes "jpn", while a number without a row, such as the "850" put in for an absent or
    // empty value, keeps "enu".
    for (const CodePage &c : kCodePages)
        if (strcmp(value, c.number) == 0) language = c.language;
    if (YLIBCINFOSetKeyValue(szKey, language) != 0)
        STEP_LOG("Failed to set key [%s] to value [%s]", szKey, language);
    STEP_LOG("%s", "UpgradeCodePageByKey");
}
