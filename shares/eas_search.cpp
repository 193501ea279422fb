#include "zelk_ea.h"

#include <cstring>

#include "core/internal/log.h"

// From the last entry back: of two equal names the later one is the live one.
extern "C" int EASSearch(PZELKEASTREAM pStream, const char *szName)
{
    if (!pStream || !szName || pStream->fd < 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    for (int i = pStream->header.numAttrs - 1; i >= 0; --i) {
        const char *name = pStream->entries[i].name;
        if (name && std::strcmp(name, szName) == 0)
            return i;
    }
    YLIB_SET_ERR(YLIB_ERR_NOT_FOUND);
    return -1;
}
