/*
 * Collects the names in the FTP chroot list into the caller's list and returns that list's item
 * count. Names with a backslash are gathered in a second list, which is merged in at the end, and
 * only while the user-home service is on. Both lists are put in sorted mode before the file is
 * read and taken out of it again whether or not the reading worked.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <syslog.h>

#include "core/internal/error_keep.h"
#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "shares/internal/ftp_chroot.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "zelk_ftputil.h"

namespace {

struct ChrootListFree {
    void operator()(PYLIBSZLIST p) const { YLIBCSzListFree(p); }
};

// Pushes every listed name: domain names (with a backslash) into the domain
// list while the user-home service is on, skipped otherwise. 0; -1.
int CollectChrootNames(FILE *fp, PYLIBSZLIST *ppslUsers, PYLIBSZLIST *ppslDomain, bool userHome)
{
    char *line = nullptr;
    size_t cap = 0;
    int rc = 0;
    std::string name;
    // getline reuses and grows one buffer for all lines, so it is freed once, after the loop, also
    // when a push has failed.
    while (rc == 0 && ::getline(&line, &cap, fp) > 0) {
        if (!ylib::ftp::ChrootName(line, name))
            continue;
        const bool domain = name.find('\\') != std::string::npos;
        if (domain && !userHome)
            continue;
        if (YLIBCSzListPush(domain ? ppslDomain : ppslUsers, name.c_str()) < 0) {
            syslog(LOG_ERR, "%s(%d) YLIBCSzListPush failed!! err=[%d]", __func__, __LINE__,
                   YLIBCErrorGetCode());
            rc = -1;
        }
    }
    std::free(line);
    // getline ends the loop in the same way at end of file and on a read error; ferror tells them
    // apart.
    if (rc == 0 && std::ferror(fp)) {
        YLIB_SET_ERR(YLIB_ERR_READ);
        rc = -1;
    }
    return rc;
}

} // namespace

int ZELKFTPEnumChrootUser(PYLIBSZLIST *ppslUsers)
{
    if (ppslUsers == nullptr || *ppslUsers == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    std::unique_ptr<YLIBSZLIST, ChrootListFree> domain(YLIBCSzListAlloc(YLIB_SZLIST_MIN_ALLOC));
    if (!domain) {
        syslog(LOG_ERR, "%s (%d) Failed to malloc for list.", __func__, __LINE__);
        return -1;
    }
    // Sorted insertion while collecting, so names come out in name order.
    YLIBCSzListSort(*ppslUsers, YLIB_SZLIST_SORT_CASE);
    YLIBCSzListSort(domain.get(), YLIB_SZLIST_SORT_CASE);
    bool userHome;
    {
        // A key that cannot be read counts as off, which is no error for the caller to see.
        ylib::ErrorStateKeeper keep;
        userHome = YLIBCFileCheckKeyValue(YLIB_INFO_CONF, "enableduserhome", "yes", 0) == 1;
    }
    ylib::UniqueFile fp(std::fopen(ZELK_FTP_CHROOT_FILE, "re"));
    int rc = 0;
    if (!fp) {
        if (errno != ENOENT) {
            syslog(LOG_ERR, "%s(%d) fopen failed!! err=[%s]\n", __func__, __LINE__,
                   std::strerror(errno));
            YLIB_SET_ERR(YLIB_ERR_OPEN);
            rc = -1;
        }
    } else {
        // The push takes the list by address and may leave another pointer there, so ownership is
        // given up for the call and taken back with whatever d then holds.
        PYLIBSZLIST d = domain.release();
        rc = CollectChrootNames(fp.Get(), ppslUsers, &d, userHome);
        domain.reset(d);
    }
    YLIBCSzListSort(*ppslUsers, YLIB_SZLIST_UNSORTED);
    YLIBCSzListSort(domain.get(), YLIB_SZLIST_UNSORTED);
    if (rc != 0)
        return -1;
    // A missing file is an empty chroot list and gives 0, whatever the caller's list already held.
    if (!fp)
        return 0;
    if (userHome && domain->nItem > 0 && YLIBCSzListOr(ppslUsers, domain.get(), 0) == nullptr)
        return -1;
    return (*ppslUsers)->nItem;
}
