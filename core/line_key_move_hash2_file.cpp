/*
 * Applies pending changes to one line of a key file. It returns 1 when the line was dealt with,
 * either dropped or rewritten to fpOut, 0 when nothing was written because the line is no concern
 * of the two hashes, and -1 on failure. A key leaves its hash once used, so a second line with the
 * same key gets 0.
 */
#include <string>

#include "core/internal/atomic_file.h"
#include "core/internal/conf_line.h"
#include "core/internal/log.h"
#include "ylib_file.h"

extern "C" int YLIBILineKeyMoveHash2File(FILE *fpOut, const char *szLine, YLIBSZHASH *pshSet,
                                         YLIBSZHASH *pshRemove, const char *szFormat)
{
    if (fpOut == nullptr || szLine == nullptr || pshSet == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const char *format = szFormat != nullptr ? szFormat : YLIB_FILE_DEFAULT_FORMAT;
    // Comments here are judged after trimming: an indented "#" line is one too.
    const std::string trimmed = ylib::conf::Trimmed(szLine);
    ylib::conf::KeyLine kl;
    if (trimmed.empty() || !ylib::conf::SplitKeyLine(trimmed, kl))
        return 0;
    const std::string key = ylib::conf::Trimmed(kl.field);
    if (key.empty())
        return 0;
    // Removal goes first: a key in both hashes is dropped here and its pshSet entry stays.
    if (pshRemove != nullptr && YLIBCSzHashGetValue(pshRemove, key.c_str()) != nullptr) {
        if (YLIBCSzHashRemoveKey(pshRemove, key.c_str()) == nullptr) {
            YLOG_ERR("YLIBCSzHashRemoveKey() szKey=%s", key.c_str());
            return -1;
        }
        return 1;
    }
    const char *value = YLIBCSzHashGetValue(pshSet, key.c_str());
    if (value == nullptr)
        return 0;
    std::string line;
    if (!ylib::conf::ValueWritable(value) || !ylib::conf::FormatKeyLine(format, key, value, line)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (!ylib::WriteAll(fpOut, line)) {
        YLIB_SET_ERR(YLIB_ERR_WRITE);
        return -1;
    }
    // Taken out only after the write succeeded, so a failed write leaves the key pending.
    if (YLIBCSzHashRemoveKey(pshSet, key.c_str()) == nullptr) {
        YLOG_ERR("YLIBCSzHashRemoveKey() szKey=%s", key.c_str());
        return -1;
    }
    return 1;
}
