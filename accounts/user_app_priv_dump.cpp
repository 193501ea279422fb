#include <cstdio>
#include <cstring>
#include <string>

#include "core/internal/bdb_io.h"
#include "core/internal/log.h"
#include "zelk_user.h"
#include "zelk_wins.h"

extern "C" void ZELKUserDBAppPrivDump(PYLIBBDB pTable, FILE *fp)
{
    if (pTable == nullptr || fp == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return;
    }
    char workgroup[128] = {};
    int domain = 0;
    const bool joined = WINIQuery1(workgroup, sizeof workgroup, &domain, nullptr) == 0 &&
                        domain == 1 && ZELKWinWorkgroupGet(workgroup, sizeof workgroup) == 0;
    if (YLIBCBdbCursorSetType(pTable, YLIB_BDB_CURSOR_FIRST) != 0)
        return;
    void *key = nullptr;
    size_t cbKey = 0;
    bool first = true;
    for (;;) {
        // Only the bytes each list uses are unscrambled: a stored list is
        // mostly the free room of its block.
        PYLIBSZLIST list = nullptr;
        if (ylib::bdb::cursor_get_list(pTable, 1, &key, &cbKey, &list) != 0)
            break;
        if (first) {
            YLIBCBdbCursorSetType(pTable, YLIB_BDB_CURSOR_NEXT);
            first = false;
        }
        const std::string name(static_cast<const char *>(key), strnlen(static_cast<const char *>(key), cbKey));
        // Lists of another domain's users stay out of the file while joined.
        const size_t slash = name.find('\\');
        if (joined && slash != std::string::npos && name.compare(0, slash, workgroup) != 0) {
            YLIBCSzListFree(list);
            continue;
        }
        if (list == nullptr) {
            YLOG_ERR("[%s] privilege list unreadable, skipped.", name.c_str());
            continue;
        }
        ZELKUserPrivilegeDumpFp(fp, name.c_str(), list);
        YLIBCSzListFree(list);
    }
    YLIBCBdbFree(key);
}
