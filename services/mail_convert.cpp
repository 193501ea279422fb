/*
 * Rewrites a mail file in place: reads it whole, adds the standard placeholders to the caller's
 * hash, fills them into the text and writes the result back. The hash must already exist.
 */
#include "services/internal/notify.h"
#include "zelk_notify.h"

int ZELKMailConvert(const char *szPath, PYLIBSZHASH *ppshValues)
{
    using namespace ylib::notify;
    if (szPath == nullptr || ppshValues == nullptr || *ppshValues == nullptr) {
        NLOG_ERR("Bad parameter.");
        return -1;
    }
    std::string text, filled;
    long long size = 0, got = 0;
    if (ReadWhole(szPath, text, size, got) != ReadEnd::Ok)
        return -1;
    if (!AddStandardPlaceholders(ppshValues, Reader::Mail))
        return -1;
    if (!FillPlaceholders(text, *ppshValues, filled))
        return -1;
    return WriteWhole(szPath, filled) ? 0 : -1;
}
