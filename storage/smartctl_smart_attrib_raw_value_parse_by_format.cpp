/*
 * Computes an attribute's raw value in the byte order its format name calls for and writes it as
 * decimal text. The format selects a string of one-letter byte names, a loop shifts the named
 * bytes in one by one, and the attribute id then decides how much of the result is kept. A null or
 * unknown format uses the six raw bytes alone.
 */
#include "zelk_smart.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/internal/log.h"

namespace {

// The byte order of a raw-value format, most significant byte first.
const char *ByteOrderOfFormat(const char *szFormat)
{
    if (szFormat && std::strcmp(szFormat, "msec24hour32") == 0)
        return "r543210";
    // Eight bytes, with worst and current as the two lowest.
    if (szFormat && (std::strcmp(szFormat, "raw64") == 0 || std::strcmp(szFormat, "hex64") == 0))
        return "543210wv";
    return "543210";
}

// A name other than r, v or w is taken as a digit that indexes raw, without a range check, so the
// order strings must keep to 0 through 5.
uint8_t ByteNamed(const ZELK_SMART_ATTRIBUTE &attr, char name)
{
    switch (name) {
    case 'r':
        return attr.reserved;
    case 'v':
        return attr.current;
    case 'w':
        return attr.worst;
    default:
        return attr.raw[name - '0'];
    }
}

} // namespace

extern "C" long long SmartAttribRawValueParseByFormat(char *szText,
                                                      const ZELK_SMART_ATTRIBUTE *pAttr,
                                                      const char *szFormat)
{
    if (!szText || !pAttr) {
        YLOG_ERR("Invalid input !");
        return -1;
    }
    // Unsigned, because an eight-byte order fills all 64 bits and would overflow a signed value
    // while shifting.
    uint64_t raw = 0;
    for (const char *p = ByteOrderOfFormat(szFormat); *p != '\0'; ++p)
        raw = (raw << 8) | ByteNamed(*pAttr, *p);
    long long value;
    switch (pAttr->id) {
    case 3:
    case 5:
    case 196:
        // Keeps the last two bytes of the order. In the default order, raw[0] = 5 and raw[2] = 1
        // give 5, not 65541.
        value = static_cast<long long>(raw & 0xFFFF);
        std::snprintf(szText, ZELK_SMART_RAW_TEXT_SIZE, "%d", static_cast<int>(value));
        return value;
    case 9:
        // Keeps the last four bytes of the order. For msec24hour32 these are raw[3] to raw[0], and
        // the reserved byte drops out.
        value = static_cast<long long>(raw & 0xFFFFFFFFu);
        break;
    case 190:
    case 194:
        // Taken from the attribute itself, since in the raw64 order the lowest byte would be
        // current and not raw[0].
        value = pAttr->raw[0];
        std::snprintf(szText, ZELK_SMART_RAW_TEXT_SIZE, "%d", static_cast<int>(value));
        return value;
    default:
        value = static_cast<long long>(raw);
        break;
    }
    std::snprintf(szText, ZELK_SMART_RAW_TEXT_SIZE, "%lld", value);
    return value;
}
