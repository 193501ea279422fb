/*
 * Converts UTF-8 text to UTF-16, upper-cases it and copies results out, next to one process-wide
 * state. ToUtf16 fills a Utf16 that can serve as the source of UpperUtf16, and each leaves its
 * malloc block owned by the output. OutputArgsOk has to pass before PutOutput, which writes
 * through its pointer unchecked.
 */
#include "core/internal/unicode.h"

#include <cstring>
#include <limits>

#include <unicode/ustring.h>

#include "core/internal/log.h"

namespace ylib::unicode {

State &GetState()
{
    // Threads racing into the first call still get one initialized object; later changes to its
    // fields take no lock here.
    static State state;
    return state;
}

const char *ConverterName(int idx)
{
    // Mac converters 19 to 35 stand for the Windows ones 2 to 18 (index + 17).
    static const char *const kNames[YLIB_CP_CONVERTERS] = {
        "UTF-8",
        "UTF-16",
        "zelk_win_english",
        "zelk_win_greek",
        "zelk_win_westeuro",
        "zelk_win_latin2",
        "zelk_win_turkish",
        "zelk_win_icelandic",
        "zelk_win_cyrillic",
        "zelk_win_japanese",
        "zelk_win_chinsimp",
        "zelk_win_korean",
        "zelk_win_chintrad",
        "zelk_win_easteuro_1250",
        "zelk_win_cyrillic_1251",
        "zelk_win_westeuro_1252",
        "zelk_win_greek_1253",
        "zelk_win_turkish_1254",
        "zelk_win_arabic_1256",
        "zelk_mac_eng_euro",
        "zelk_mac_greek",
        "zelk_mac_eng_euro",
        "zelk_mac_eng_euro",
        "zelk_mac_turkish",
        "zelk_mac_eng_euro",
        "zelk_mac_cyrillic",
        "zelk_mac_japanese",
        "zelk_mac_chinsimp",
        "zelk_mac_korean",
        "zelk_mac_chintrad",
        "zelk_mac_eng_euro",
        "zelk_mac_cyrillic",
        "zelk_mac_eng_euro",
        "zelk_mac_greek",
        "zelk_mac_turkish",
        "zelk_mac_arabic",
    };
    if (idx < 0 || idx >= YLIB_CP_CONVERTERS)
        return nullptr;
    return kNames[idx];
}

bool ToUtf16(const char *szText, Utf16 *out)
{
    const std::size_t n = std::strlen(szText);
    // At the limit, n = 536870910 gives a capacity of 1073741821, which still fits int32_t.
    if (n > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 4 - 1)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return false;
    }
    const int32_t capacity = static_cast<int32_t>(2 * n + 1);
    UBuffer buf(static_cast<UChar *>(std::malloc(static_cast<std::size_t>(capacity) * sizeof(UChar))));
    if (!buf) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return false;
    }
    UErrorCode err = U_ZERO_ERROR;
    int32_t len = 0;
    // The block cannot be too small: UTF-8 never yields more units than bytes (a 4-byte character
    // gives 2). A failure here therefore points to malformed text.
    u_strFromUTF8(buf.get(), capacity, &len, szText, -1, &err);
    if (U_FAILURE(err)) {
        YLIB_SET_ERR(YLIB_ERR_GENERIC);
        return false;
    }
    out->text = std::move(buf);
    out->length = len;
    return true;
}

bool UpperUtf16(const Utf16 &src, Utf16 *out)
{
    const int32_t capacity = 2 * src.length + 1;
    UChar *raw = static_cast<UChar *>(std::malloc(static_cast<std::size_t>(capacity) * sizeof(UChar)));
    if (!raw) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return false;
    }
    const int len = YLIBCUnicodeUTF16StrUpper(src.text.get(), &raw, capacity);
    // Owned before len is checked, so a failed upper-casing frees the block too.
    out->text.reset(raw); // the step may have moved the block
    if (len < 0)
        return false;
    out->length = len;
    return true;
}

bool OutputArgsOk(const char *szOut, int cbOut)
{
    if (cbOut < 0 || (cbOut > 0 && !szOut)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return false;
    }
    return true;
}

int PutOutput(const char *text, int len, char *szOut, int cbOut)
{
    if (cbOut > 0) {
        // The zero needs room: a text of 5 fits a cbOut of 6, while with 5 the caller gets an
        // empty text and the return value 5. A cbOut of 0 only asks for the length.
        if (len < cbOut) {
            std::memcpy(szOut, text, static_cast<std::size_t>(len));
            szOut[len] = '\0';
        } else {
            szOut[0] = '\0';
        }
    }
    return len;
}

} // namespace ylib::unicode
