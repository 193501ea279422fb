/*
 * Removes the lines of a file that equal the given text byte for byte, apart from the ending
 * newline.
 */
#include <string_view>

#include "core/internal/conf_result.h"
#include "core/internal/log.h"
#include "ylib_file.h"

extern "C" int YLIBCFileRemoveLine(const char *szFile, const char *szText)
{
    if (szFile == nullptr || szText == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const std::string_view text(szText);
    return ylib::conf::RemoveLines(
        szFile,
        [&](const ylib::conf::LineReader &line) {
            std::string_view bytes = line.Bytes();
            // Just the newline goes: "abc\r\n" is compared as "abc\r" and does not equal "abc".
            if (!bytes.empty() && bytes.back() == '\n')
                bytes.remove_suffix(1);
            return bytes == text;
        });
}
