#include <cstring>
#include <string>

#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_group.h"

extern "C" int ZELKGroupDBCheckExists(PZELKGROUPDB pDb, const char *szKey, size_t cchKey,
                                      char *szBuf, size_t cbBuf)
{
    if (pDb == nullptr || szKey == nullptr || (szBuf == nullptr && cbBuf != 0)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return 0;
    }
    const auto line = zelk::user::GetText(pDb->pGRPName, std::string(szKey, cchKey));
    if (!line) {
        YLIB_SET_ERR(ZELK_ERR_GROUP_NOT_FOUND);
        return 0;
    }
    if (szBuf == nullptr)
        return 1;
    const size_t colon = line->find(':');
    if (colon == std::string::npos) {
        if (cbBuf > 0)
            szBuf[0] = '\0';
        YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
        return 0;
    }
    if (colon >= cbBuf) {
        if (cbBuf > 0)
            szBuf[0] = '\0';
        return 0;
    }
    std::memcpy(szBuf, line->data(), colon);
    szBuf[colon] = '\0';
    return 1;
}
