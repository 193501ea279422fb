#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "core/internal/log.h"
#include "services/internal/service_table.h"
#include "shares/volume_path.h"
#include "ylib_error.h"
#include "zelk_service.h"

namespace {

// Makes "/var/services" a folder when it is not one. A link in its place is
// not taken for the folder: the links would land wherever it leads.
bool EnsureLinkFolder()
{
    struct stat st {};
    if (::lstat(ZELK_SERVICE_LINK_DIR, &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    ::unlink(ZELK_SERVICE_LINK_DIR);
    // Closed to others: whoever can replace a link here redirects the
    // service's data.
    if (::mkdir(ZELK_SERVICE_LINK_DIR, 0755) != 0 && errno != EEXIST) {
        YLIB_SET_ERR(errno == ENOSPC ? YLIB_ERR_NO_SPACE : YLIB_ERR_MKDIR);
        syslog(LOG_ERR, "%s(%d)Failed to mkdir : %s", __FILE_NAME__, __LINE__,
               ZELK_SERVICE_LINK_DIR);
        return false;
    }
    return true;
}

}  // namespace

int ZELKServiceLinkSet(int id, const char *szTarget)
{
    if (szTarget == nullptr || !zelk::share::IsNormalVolumePath(szTarget)) {
        YLOG_ERR("Bad parameter: target=%s", szTarget != nullptr ? szTarget : "");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const zelk::service_table::Row *row = zelk::service_table::FindForLink(id);
    if (row == nullptr)
        return -1;
    if (!EnsureLinkFolder())
        return -1;
    const std::string link = std::string(ZELK_SERVICE_LINK_DIR) + "/" + row->link;
    struct stat st {};
    if (::lstat(link.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            ::rmdir(link.c_str()); // an empty folder only; a full one stays and fails below
        else
            ::unlink(link.c_str());
    }
    if (::symlink(szTarget, link.c_str()) != 0) {
        syslog(LOG_ERR, "%s(%d)Failed to create link of %s for share=%s", __FILE_NAME__, __LINE__,
               link.c_str(), szTarget);
        return -1;
    }
    return 0;
}
