#include <cstdio>

#include "core/internal/conf_result.h"
#include "core/internal/log.h"
#include "ylib_file.h"

extern "C" int YLIBCFileReadLines(const char *szFile, YLIBSZLIST **ppslList)
{
    if (szFile == nullptr || ppslList == nullptr || *ppslList == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::UniqueFile fp;
    if (!ylib::conf::OpenForReading(szFile, fp))
        return -1;
    // A line is one piece; a longer one is pushed in pieces of 1023 bytes.
    char piece[1024];
    while (std::fgets(piece, sizeof piece, fp.Get()) != nullptr) {
        if (YLIBCSzListPush(ppslList, piece) < 0)
            return -1;
    }
    return std::ferror(fp.Get()) ? -1 : 0;
}
