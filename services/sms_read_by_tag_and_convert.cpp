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
    PYLIBSZHASH privateHash = nullptr;
    if (ppshValues == nullptr) {
        privateHash = YLIBCSzHashAlloc(512);
        if (privateHash == nullptr) {
            YLOG_ERR("Failed to alloc memory for hash.");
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

    TempFile temp("/tmp/tempSMS.");
    if (!temp.Made()) {
        YLOG_ERR("Failed to open %s. (%s)", "/tmp/tempSMS", std::strerror(errno));
        return -1;
    }
    if (ZELKSmsTagReadToFile(szLang, szTag, temp.Path(), szTemplateFolder) != 0) {
        YLOG_ERR("Failed to read SMS message tag [%s].", szTag != nullptr ? szTag : "");
        return -1;
    }
    if (ZELKSmsConvert(temp.Path(), ppshValues, szSepChar) != 0) {
        YLOG_ERR("Failed to convert SMS message.");
        return -1;
    }
    if (ZELKSmsContentGet(temp.Path(), szText, cbText) != 0) {
        YLOG_ERR("Failed to get SMS message content from temp file.");
        return -1;
    }
    return 0;
}
