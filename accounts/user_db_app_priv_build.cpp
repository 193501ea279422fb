/*
 * Fills the application privilege table from its colon-separated text source. Each line becomes
 * one record: the first field is the key, and the decoded remaining fields form a sorted id list.
 */
#include <cstring>
#include <string>
#include <vector>

#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "ylib_string.h"
#include "zelk_user.h"

extern "C" int UserDBAppPrivBuild(PYLIBBDB pTable)
{
    namespace zu = zelk::user;
    if (pTable == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    return zu::ForEachSourceLine(zu::kAppPriv, [pTable](const std::string &line) {
        const auto f = zu::SplitColon(line);
        PYLIBSZLIST ids = YLIBCSzListAlloc(YLIB_SZLIST_MIN_ALLOC);
        if (ids == nullptr)
            return -1;
        bool keep = true;
        // Field 0 is the key, so ids start at 1; a line with no ids still stores an empty list.
        for (size_t i = 1; i < f.size() && keep; ++i) {
            // An escaped id never grows when it is decoded.
            std::vector<char> plain(f[i].size() + 1, '\0');
            const std::string escaped(f[i]);
            if (YLIBCStrDecodeColon(escaped.c_str(), plain.data(),
                                    static_cast<int>(plain.size())) < 0) {
                // One id that cannot be decoded drops the whole line, so no partial list is
                // stored.
                keep = false;
                break;
            }
            // Empty fields, as between two adjacent colons, add no id.
            if (plain[0] != '\0' && YLIBCSzListPush(&ids, plain.data()) < 0) {
                YLOG_ERR("reallocf failed.");
                keep = false;
            }
        }
        if (keep) {
            YLIBCSzListSort(ids, YLIB_SZLIST_SORT_CMP);
            // A list that cannot be stored is lost to this build only.
            (void)YLIBCListDBSet1(pTable, std::string(f[0]).c_str(), ids, 0);
        }
        YLIBCSzListFree(ids);
        // A dropped line still returns 0; only a failed list allocation returns -1.
        return 0;
    });
}
