#include "accounts/internal/user_lookup.h"
#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "zelk_user.h"

extern "C" int ZELKUserEnum(PYLIBSZLIST *ppList, int mask)
{
    namespace zu = zelk::user;
    if (ppList == nullptr || *ppList == nullptr || (mask & 0xF) == 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The domain users of shared folders come first; the domain users of
    // the database then share their set of names seen, so that a user
    // named in both is listed once.
    ylib::SzHashPtr seen;
    int count = 0;
    if ((mask & ZELK_USER_TYPE_SHARED_DOMAIN) != 0) {
        seen.reset(YLIBCSzHashAlloc(512));
        if (!seen) {
            YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
            return -1;
        }
        count = ylib::WithBlockAddress(
            seen, [&](PYLIBSZHASH *pp) { return zu::PushDomainUsersUsed(ppList, pp); });
        if (count < 0)
            return -1;
    }
    return zu::ReadUserDb([&](PZELKUSERDB db) {
        const int walked = zu::WalkNameTable(db, mask, [&](const zu::NameRecord &rec) {
            const std::string name(rec.name);
            if (seen && rec.type == ZELK_USER_TYPE_DOMAIN) {
                const int r = ylib::WithBlockAddress(seen, [&](PYLIBSZHASH *pp) {
                    return zu::PushDomainUserOnce(name.c_str(), ppList, pp);
                });
                if (r < 0)
                    return false;
                count += r;
                return true;
            }
            if (YLIBCSzListPush(ppList, name.c_str()) < 0)
                return false;
            ++count;
            return true;
        });
        return walked == 0 ? count : -1;
    });
}
