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
    auto split = [&](PYLIBSZLIST *pp) { return ylib::str::Split(szUserList, ",", pp, false); };
    if (ylib::WithBlockAddress(items, split) < 0)
        return -1;
    // Room for every item with its value up front, so the table never
    // rebuilds for its string area: the order is that of the default 31
    // buckets until the table itself grows past three quarters full.
    ylib::SzHashPtr seen(YLIBCSzHashAlloc(static_cast<int>(3 * (len + 1) + 16)));
    if (!seen) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    for (int i = 0; i < items->nItem; ++i) {
        auto enter = [&](PYLIBSZHASH *pp) { return YLIBCSzHashSetValue(pp, items->item[i], "1"); };
        if (ylib::WithBlockAddress(seen, enter) < 0)
            return -1;
    }
    ylib::SzListPtr distinct(YLIBCSzListAlloc(0));
    if (!distinct) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    auto enumerate = [&](PYLIBSZLIST *pp) { return YLIBCSzHashEnumKey(seen.get(), pp); };
    if (ylib::WithBlockAddress(distinct, enumerate) < 0)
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
