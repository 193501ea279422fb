#include <climits>
#include <cstring>
#include <string>

#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "core/internal/str_split.h"
#include "ylib_hash.h"
#include "zelk_share.h"

int RemoveSameUsers(char *szUserList)
{
    if (szUserList == nullptr) {
        YLOG_ERR("szUserList is NULL!!\n");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (szUserList[0] == '\0')
        return 0;
    const std::size_t len = std::strlen(szUserList);
    if (len > static_cast<std::size_t>(INT_MAX / 4)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::SzListPtr items(YLIBCSzListAlloc(0));
    if (!items) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    if (ylib::WithBlockAddress(items, [&](PYLIBSZLIST *pp) { return ylib::str::Split(szUserList, ",", pp, false); }) < 0)
        return -1;
    // Room for every item with its value up front: the table then never
    // rebuilds for its string area, and the order stays the plain insertion
    // order of the default bucket count.
    ylib::SzHashPtr seen(YLIBCSzHashAlloc(static_cast<int>(3 * (len + 1) + 16)));
    if (!seen) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    for (int i = 0; i < items->nItem; ++i)
        if (ylib::WithBlockAddress(seen, [&](PYLIBSZHASH *pp) { return YLIBCSzHashSetValue(pp, items->item[i], "1"); }) < 0)
            return -1;
    ylib::SzListPtr distinct(YLIBCSzListAlloc(0));
    if (!distinct) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    if (ylib::WithBlockAddress(distinct, [&](PYLIBSZLIST *pp) { return YLIBCSzHashEnumKey(seen.get(), pp); }) < 0)
        return -1;
    std::string joined;
    for (int i = 0; i < distinct->nItem; ++i) {
        if (i > 0)
            joined += ',';
        joined += distinct->item[i];
    }
    // Never longer than the input: only repeated and empty items went.
    std::memcpy(szUserList, joined.c_str(), joined.size() + 1);
    return 1;
}
