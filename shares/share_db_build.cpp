#include <cerrno>
#include <cstdio>

#include "core/internal/source_stamp.h"
#include "core/internal/log.h"
#include "shares/internal/share_section.h"
#include "zelk_share.h"

extern "C" int ZELKShareDBBuild(FILE *fp, PZELKSHAREDB pDb)
{
    if (fp == nullptr || pDb == nullptr || pDb->pBdb == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The file as it is before its first byte is read: a change made while
    // it is read, in whatever second, leaves the database stale.
    ylib::bdb::SourceLook look;
    if (!ylib::bdb::LookAtSource(fileno(fp), look)) {
        YLOG_ERR("stat() [%s] failed, errno=%d/%m", ZELK_SMB_CONF, errno);
        return -1;
    }
    // Without the account tables no list can be checked and every share
    // would be dropped: that is no bad section but a build that cannot
    // run, and an empty database must never pass for the configuration.
    zelk::share::AccountTables accounts;
    if (!accounts.Open()) {
        YLOG_ERR("Failed to open the user and group databases, zelkerr=0x%04X",
                 YLIBCErrorGetCode());
        return -1;
    }
    const int read = zelk::share::ReadConfSections(fp, [&](const zelk::share::ConfSection &sec) {
        const int r =
            sec.reserved
                ? ShareDBSetOne(pDb, sec.lines, nullptr, sec.name, 1)
                : zelk::share::StoreShareSection(pDb, sec.keys, sec.name, &accounts);
        if (r != 0)
            YLOG_ERR("ShareDBSetOne() failed! zelkerr=0x%04X", YLIBCErrorGetCode());
    });
    if (read != 0)
        return -1;
    if (ylib::bdb::StoreSourceLook(pDb->pBdb, look) != 0) {
        YLOG_ERR("YLIBCBdbConfSyncTimeSet() failed!! zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    return 0;
}
