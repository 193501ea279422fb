/*
 * Turns an attribute's raw bytes into a number, returned and also written as decimal text. Null
 * arguments give -1.
 */
#include "zelk_smart.h"

#include <cstdio>

#include "core/internal/log.h"

extern "C" long long SmartAttribRawValueParse(char *szText, const ZELK_SMART_ATTRIBUTE *pAttr)
{
    if (!szText || !pAttr) {
        YLOG_ERR("Invalid input !");
        return -1;
    }
    // Temperatures keep minimum and maximum in the higher raw bytes.
    if (pAttr->id == 190 || pAttr->id == 194) {
        std::snprintf(szText, ZELK_SMART_RAW_TEXT_SIZE, "%d", pAttr->raw[0]);
        return pAttr->raw[0];
    }
    // raw[0] is the least significant byte, so the loop starts at raw[5]. With raw[0] = 0x10,
    // raw[1] = 0x27 and zeros above, the value is 0x2710 = 10000.
    long long value = 0;
    for (int i = 5; i >= 0; --i)
        value = (value << 8) | pAttr->raw[i];
    std::snprintf(szText, ZELK_SMART_RAW_TEXT_SIZE, "%lld", value);
    return value;
}
