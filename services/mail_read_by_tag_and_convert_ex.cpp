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
    // The private hash of a caller without one, released on every path.
    PYLIBSZHASH privateHash = nullptr;
    if (ppshValues == nullptr) {
        privateHash = YLIBCSzHashAlloc(512);
        if (privateHash == nullptr) {
            NLOG_ERR("Failed to alloc memory for hash.");
            return -1;
        }
        ppshValues = &privateHash;
    }
    struct Release {
        PYLIBSZHASH *hash;
        ~Release()
        {
            if (*hash != nullptr)
                YLIBCSzHashFree(*hash);
        }
    } release{&privateHash};

    TempFile temp("/tmp/tempmail.");
    if (!temp.Made()) {
        NLOG_ERR("Failed to open %s. (%s)", "/tmp/tempmail", std::strerror(errno));
        return -1;
    }
    if (ZELKMailTagReadToFile(szLang, szTag, temp.Path(), szTemplateFolder) != 0) {
        ZELKMailSMTPErrorCallBack("Failed to found mail tag");
        NLOG_ERR("Failed to read mail tag [%s].", szTag != nullptr ? szTag : "");
        return -1;
    }
    if (ZELKMailConvert(temp.Path(), ppshValues) != 0) {
        ZELKMailSMTPErrorCallBack("Failed to convert mail content.");
        NLOG_ERR("Failed to convert mail.");
        return -1;
    }
    if (ZELKMailSubjectContentGet(temp.Path(), szSubject, cbSubject, szBody, cbBody) != 0) {
        NLOG_ERR("Failed to get subject and content from temp file.");
        return -1;
    }
    return 0;
}
