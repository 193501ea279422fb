/*
 * Produces the subject and body of a tagged mail template. ReadTagAndConvert is handed three steps
 * that work on a temporary file: write the tag's section to it, fill its placeholders, and split
 * it into subject and body. The step it returns decides which message is logged; only Done gives
 * 0.
 */
#include <cerrno>
#include <cstring>

#include "services/internal/notify.h"
#include "zelk_mail.h"
#include "zelk_notify.h"

int ZELKMailReadByTagAndConvertEx(const char *szLang, const char *szTag, char *szSubject,
                                  int cbSubject, char *szBody, int cbBody,
                                  PYLIBSZHASH *ppshValues, const char *szTemplateFolder)
{
    using namespace ylib::notify;
    const TagStep step = ReadTagAndConvert(
        "/tmp/tempmail.", ppshValues,
        [&](const char *path) {
            return ZELKMailTagReadToFile(szLang, szTag, path, szTemplateFolder);
        },
        [](const char *path, PYLIBSZHASH *values) { return ZELKMailConvert(path, values); },
        [&](const char *path) {
            return ZELKMailSubjectContentGet(path, szSubject, cbSubject, szBody, cbBody);
        });
    switch (step) {
    case TagStep::Done:
        return 0;
    case TagStep::NoHash:
        NLOG_ERR("Failed to alloc memory for hash.");
        break;
    case TagStep::NoTemp:
        // The message relies on errno as ReadTagAndConvert left it, so no other call may come
        // before this line.
        NLOG_ERR("Failed to open %s. (%s)", "/tmp/tempmail", std::strerror(errno));
        break;
    case TagStep::ReadTag:
        // Of the failures handled here, only this one and the failed conversion also go through
        // the error callback.
        ZELKMailSMTPErrorCallBack("Failed to found mail tag");
        NLOG_ERR("Failed to read mail tag [%s].", szTag != nullptr ? szTag : "");
        break;
    case TagStep::Convert:
        ZELKMailSMTPErrorCallBack("Failed to convert mail content.");
        NLOG_ERR("Failed to convert mail.");
        break;
    case TagStep::Content:
        NLOG_ERR("Failed to get subject and content from temp file.");
        break;
    }
    return -1;
}
