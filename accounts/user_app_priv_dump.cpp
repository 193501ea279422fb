/*
 * Writes the stored application privilege lists of a table to an open file, one record at a time
 * through the caller's walker. While the machine is joined to a domain, records of users from
 * other domains are left out.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "accounts/internal/user_db_internal.h"
#include "core/internal/bdb_file_walk.h"
#include "core/internal/bdb_scramble.h"
#include "core/internal/log.h"
#include "zelk_user.h"
#include "zelk_wins.h"

namespace zelk::user {

void AppPrivDump(PYLIBBDB pTable, FILE *fp, ylib::bdb::TableWalker &walker)
{
    if (pTable == nullptr || fp == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return;
    }
    char workgroup[128] = {};
    int domain = 0;
    // The same buffer is refilled with the workgroup name, which the filter below compares with
    // the part before the backslash.
    const bool joined = WINIQuery1(workgroup, sizeof workgroup, &domain, nullptr) == 0 &&
                        domain == 1 && ZELKWinWorkgroupGet(workgroup, sizeof workgroup) == 0;
    if (ylib::bdb::scrambler() == nullptr)
        return;
    walker.Walk(pTable, true, [&](const db185_dbt &key, const db185_dbt &value) {
        const auto *bytes = static_cast<const char *>(key.data);
        // Key bytes need not end in a zero, so the length is capped at key.size.
        const std::string name(bytes, bytes == nullptr ? 0 : strnlen(bytes, key.size));
        // Lists of another domain's users stay out of the file while joined.
        const size_t slash = name.find('\\');
        // With workgroup "SALES", "SALES\bob" and the plain "bob" are written, while "OTHER\bob"
        // is skipped; the comparison is case-sensitive.
        if (joined && slash != std::string::npos && name.compare(0, slash, workgroup) != 0)
            return 0;
        PYLIBSZLIST list = ylib::bdb::stored_list(value);
        if (list == nullptr) {
            YLOG_ERR("[%s] privilege list unreadable, skipped.", name.c_str());
            return 0;
        }
        ZELKUserPrivilegeDumpFp(fp, name.c_str(), list);
        // The decoded list belongs to this callback and is freed once written.
        YLIBCSzListFree(list);
        return 0;
    });
}

}  // namespace zelk::user

extern "C" void ZELKUserDBAppPrivDump(PYLIBBDB pTable, FILE *fp)
{
    ylib::bdb::TableWalker walker;
    zelk::user::AppPrivDump(pTable, fp, walker);
}
