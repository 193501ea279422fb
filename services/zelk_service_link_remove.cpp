/*
 * Removes the link of one service from the link folder, and counts a link that is not there as
 * success.
 */
#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "core/internal/log.h"
#include "services/internal/service_table.h"
#include "ylib_error.h"
#include "zelk_service.h"

int ZELKServiceLinkRemove(int id)
{
    const zelk::service_table::Row *row = zelk::service_table::FindForLink(id);
    if (row == nullptr)
        return -1;
    const std::string link = std::string(ZELK_SERVICE_LINK_DIR) + "/" + row->link;
    struct stat st {};
    // lstat looks at the link itself, so a link whose target is gone is still found and removed.
    if (::lstat(link.c_str(), &st) != 0)
        return 0;
    if (::unlink(link.c_str()) != 0) {
        // Reached when the link vanished after the lstat above.
        if (errno == ENOENT)
            YLIB_SET_ERR(YLIB_ERR_NOT_EXIST);
        syslog(LOG_ERR, "%s(%d)[%X] unlink : %s", __FILE_NAME__, __LINE__, YLIBCErrorGetCode(),
               link.c_str());
        return -1;
    }
    return 0;
}
