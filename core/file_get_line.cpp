/*
 * Copies a line that matches a pattern into the caller's buffer and returns its length plus one
 * for the ending zero. The first match ends the search unless YLIB_FILE_MATCH_LAST is set, in
 * which case each later match overwrites the one before.
 */
#include <cstring>
#include <string>

#include "core/internal/conf_line.h"
#include "core/internal/conf_result.h"
#include "core/internal/log.h"
#include "ylib_file.h"

extern "C" int YLIBCFileGetLine(const char *szFile, const char *szPattern, char *szBuf, int cbBuf,
                                int flags)
{
    if (szFile == nullptr || szPattern == nullptr || szBuf == nullptr || cbBuf <= 0 || flags < 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::UniqueFile fp;
    if (!ylib::conf::OpenForReading(szFile, fp))
        return -1;
    const std::string_view pattern(szPattern);
    ylib::conf::LineReader lines(fp.Get());
    long result = 0;
    while (lines.Next()) {
        std::string_view line = lines.Text();
        if (!ylib::conf::LineMatches(line, pattern, flags))
            continue;
        std::memset(szBuf, 0, static_cast<std::size_t>(cbBuf));
        if (!line.empty() && line.back() == '\n')
            line.remove_suffix(1);
        // The extra one keeps a matched empty line (1) apart from no match (0). A line "abcdefg"
        // needs 8, so it fits a cbBuf of 8, while a cbBuf of 7 leaves the buffer zeroed and ends
        // in an error.
        result = static_cast<long>(line.size()) + 1;
        if (result <= cbBuf)
            std::memcpy(szBuf, line.data(), line.size());
        if (!(flags & YLIB_FILE_MATCH_LAST))
            break;
    }
    if (lines.Failed()) {
        YLIB_SET_ERR(YLIB_ERR_READ);
        return -1;
    }
    if (result > cbBuf) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return -1;
    }
    if (result == 0) {
        YLIB_SET_ERR(YLIB_ERR_NOT_FOUND);
        return 0;
    }
    return static_cast<int>(result);
}
