#include <cstdio>

#include "updt_report.h"

extern "C" int UPDTSetMessage(const char *szKey, const char *szValue)
{
    if (szKey == nullptr || szValue == nullptr) return -3;
    // A cut message would tell the user half a sentence: refuse it whole.
    char szText[1024];
    int cch = std::snprintf(szText, sizeof szText, "%s=\"%s\"", szKey, szValue);
    if (cch < 0 || static_cast<size_t>(cch) >= sizeof szText) return -3;
    return UPDTWriteLockedFile(UPDT_MESSAGE_FILE, szText, 1);
}
