/*
 * Produces the finished SMS text of a tag by way of a temporary file. ReadTagAndConvert gets three
 * callbacks: one writes the tag's message to the file, one fills in the values and encodes the
 * text in place, and one copies the result to szText. The step it returns picks the log line.
 */
#include <cerrno>
#include <cstring>

#include "core/internal/log.h"
#include "services/internal/notify.h"
#include "zelk_notify.h"

int ZELKSmsReadByTagAndConvert(const char *szLang, const char *szTag, const char *szSepChar,
                               char *szText, int cbText, PYLIBSZHASH *ppshValues,
                               const char *szTemplateFolder)
{
    using namespace ylib::notify;
    const TagStep step = ReadTagAndConvert(
        "/tmp/tempSMS.", ppshValues,
        [&](const char *path) {
            return ZELKSmsTagReadToFile(szLang, szTag, path, szTemplateFolder);
        },
        [&](const char *path, PYLIBSZHASH *values) {
            return ZELKSmsConvert(path, values, szSepChar);
        },
        [&](const char *path) { return ZELKSmsContentGet(path, szText, cbText); });
    switch (step) {
    case TagStep::Done:
        return 0;
    case TagStep::NoHash:
        YLOG_ERR("Failed to alloc memory for hash.");
        break;
    case TagStep::NoTemp:
        YLOG_ERR("Failed to open %s. (%s)", "/tmp/tempSMS", std::strerror(errno));
        break;
    case TagStep::ReadTag:
        YLOG_ERR("Failed to read SMS message tag [%s].", szTag != nullptr ? szTag : "");
        break;
    case TagStep::Convert:
        YLOG_ERR("Failed to convert SMS message.");
        break;
    // A text too long for szText fails in ZELKSmsContentGet, which refuses it instead of cutting
    // it.
    case TagStep::Content:
        YLOG_ERR("Failed to get SMS message content from temp file.");
        break;
    }
    return -1;
}
