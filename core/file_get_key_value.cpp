#include <cstring>
#include <string>

#include "core/internal/conf_line.h"
#include "core/internal/conf_result.h"
#include "core/internal/log.h"
#include "ylib_file.h"

using ylib::conf::KeyLine;

extern "C" int YLIBCFileGetKeyValue(const char *szFile, const char *szKey, char *szValue,
                                    int cbValue, int flags)
{
    if (szFile == nullptr || szKey == nullptr || flags < 0 || (szValue == nullptr && cbValue != 0)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::UniqueFile fp;
    if (!ylib::conf::OpenForReading(szFile, fp))
        return -1;
    const std::string_view key(szKey);
    ylib::conf::LineReader lines(fp.Get());
    std::string scratch;
    std::string value;
    bool found = false;
    while (lines.NextContaining(key)) {
        KeyLine kl;
        if (!ylib::conf::KeyMatches(lines.Text(), key, scratch, &kl))
            continue;
        // "key=" with nothing after it counts as absent.
        if (!kl.Value().empty()) {
            ylib::conf::TrimInto(kl.Value(), value);
            found = true;
        }
        if (!(flags & YLIB_FILE_KEY_LAST))
            break;
    }
    if (lines.Failed()) {
        // Not "absent": the file could not be read to its end.
        YLIB_SET_ERR(YLIB_ERR_READ);
        return -1;
    }
    fp.Reset();
    if (!found) {
        YLIB_SET_ERR(YLIB_ERR_NOT_FOUND);
        return 0;
    }
    const long result = static_cast<long>(value.size()) + 1;
    if (szValue != nullptr) {
        if (result > cbValue) {
            YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
            return -1;
        }
        std::memcpy(szValue, value.c_str(), value.size() + 1);
    }
    return static_cast<int>(result);
}
