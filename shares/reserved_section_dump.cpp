/*
 * Prints one packed list as a section of text: the first item becomes the bracketed heading, each
 * later one an indented line.
 */
#include <cerrno>
#include <cstdio>

#include "core/internal/log.h"
#include "shares/share_db.h"
#include "zelk_share.h"

extern "C" int ReservedSectionDump(FILE *fp, const void *pValue, size_t cbValue)
{
    if (fp == nullptr || pValue == nullptr || cbValue == 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const zelk::share::SzList list(YLIBCListDBUnpack(pValue, cbValue));
    if (!list || list->nItem < 1) {
        // An empty list gets its error here; a null one keeps the error state the unpack left.
        if (list)
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        YLOG_ERR("errno=%d YLIBCListDBUnpack() failed!!", errno);
        return -1;
    }
    bool ok = std::fprintf(fp, "[%s]\n", YLIBCSzListGet(list.get(), 0)) >= 0;
    // The first failed write ends the loop; lines already written stay.
    for (int i = 1; ok && i < list->nItem; ++i)
        ok = std::fprintf(fp, "\t%s\n", YLIBCSzListGet(list.get(), i)) >= 0;
    if (!ok) {
        YLIB_SET_ERR(YLIB_ERR_WRITE);
        return -1;
    }
    return 0;
}
