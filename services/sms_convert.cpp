#include <algorithm>

#include "core/internal/log.h"
#include "services/internal/notify.h"
#include "zelk_notify.h"

int ZELKSmsConvert(const char *szPath, PYLIBSZHASH *ppshValues, const char *szSepChar)
{
    using namespace ylib::notify;
    if (szPath == nullptr || ppshValues == nullptr || *ppshValues == nullptr ||
        szSepChar == nullptr) {
        YLOG_ERR("Bad parameter.");
        return -1;
    }
    std::string text, filled;
    long long size = 0, got = 0;
    if (ReadWhole(szPath, text, size, got) != ReadEnd::Ok)
        return -1;
    if (!AddStandardPlaceholders(ppshValues, Reader::Sms))
        return -1;
    if (!FillPlaceholders(text, *ppshValues, filled))
        return -1;
    filled.erase(std::remove(filled.begin(), filled.end(), '\n'), filled.end());
    // Each piece between blanks is encoded on its own and the pieces joined
    // by the provider's separator, so no value of the text can end the
    // parameter or add another one to the provider's URL.
    std::string url;
    std::size_t at = 0;
    while (true) {
        const std::size_t blank = filled.find(' ', at);
        url += PercentEncode(std::string_view(filled).substr(
            at, blank == std::string::npos ? std::string::npos : blank - at));
        if (blank == std::string::npos)
            break;
        url += szSepChar;
        at = blank + 1;
    }
    return WriteWhole(szPath, url) ? 0 : -1;
}
