/*
 * Writes a user's privilege list as one text line, the name and then the encoded ids, separated by
 * colons. With ids a and b, amy gives "amy:a:b".
 */
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "core/internal/log.h"
#include "ylib_mem.h"
#include "ylib_string.h"
#include "zelk_user.h"

extern "C" int ZELKUserPrivilegeDumpFp(FILE *fp, const char *szName, const YLIBSZLIST *pList)
{
    if (fp == nullptr || szName == nullptr || pList == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    std::fprintf(fp, "%s:", szName);
    char *buf = nullptr;
    int written = 0;
    for (int i = 0; i < pList->nItem; ++i) {
        const char *id = YLIBCSzListGet(pList, i);
        if (id == nullptr)
            continue;
        // Room for each character to double, plus the terminator: a four-character id gets 9
        // bytes.
        const size_t cb = 2 * std::strlen(id) + 1;
        // reallocf frees the old block when it fails, so overwriting buf loses nothing.
        buf = static_cast<char *>(reallocf(buf, cb));
        if (buf == nullptr) {
            YLOG_ERR("reallocf failed.");
            return -1;
        }
        if (YLIBCStrEncodeColon(id, buf, static_cast<int>(cb)) < 0) {
            YLOG_ERR("YLIBCStrEncodeColon failed. error[0x%04X %s:%d]", YLIBCErrorGetCode(),
                     YLIBCErrorGetFile(), YLIBCErrorGetLine());
            std::free(buf);
            return -1;
        }
        // Counts ids written, not i, so a skipped null entry adds no colon.
        std::fprintf(fp, written++ == 0 ? "%s" : ":%s", buf);
    }
    std::free(buf);
    std::fputc('\n', fp);
    return 0;
}
