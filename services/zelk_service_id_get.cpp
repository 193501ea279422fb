#include <strings.h>

#include "core/internal/log.h"
#include "services/internal/service_table.h"
#include "zelk_service.h"

int ZELKServiceIdGet(const char *szName)
{
    if (szName == nullptr || szName[0] == '\0') {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return 0;
    }
    // Only these services keep their data in a shared folder of their name;
    // download, mysql, spool and pgsql never make a share a service share.
    static constexpr int kShareServiceIds[] = {1, 2, 3, 5, 6, 9, 10};
    for (int id : kShareServiceIds) {
        const zelk::service_table::Row *row = zelk::service_table::Find(id);
        if (strcasecmp(szName, row->name) == 0)
            return zelk::service_table::Supported(*row) ? id : 0;
    }
    return 0;
}
