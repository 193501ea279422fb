#include "accounts/internal/user_lookup.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int ZELKUserEnum(PYLIBSZLIST *ppList, int mask)
{
    namespace zu = zelk::user;
    if (ppList == nullptr || *ppList == nullptr || (mask & 0xF) == 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if ((mask & ZELK_USER_TYPE_SHARED_DOMAIN) != 0) {
        YLOG_ERR("the domain users of shared folders cannot be listed");
        YLIB_SET_ERR(YLIB_ERR_NOT_SUPPORTED);
        return -1;
    }
    return zu::ReadUserDb([&](PZELKUSERDB db) {
        int count = 0;
        const int walked = zu::WalkNameTable(db, mask, [&](const zu::NameRecord &rec) {
            if (YLIBCSzListPush(ppList, std::string(rec.name).c_str()) < 0)
                return false;
            ++count;
            return true;
        });
        return walked == 0 ? count : -1;
    });
}
