/*
 * Collects the addresses in the hosts deny file into the caller's list, line by line.
 * DenyLineAddress picks the address text out of a line, and only text that passes as an IP address
 * is pushed.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <syslog.h>

#include "core/internal/error_keep.h"
#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "shares/internal/hosts_deny.h"
#include "zelk_ftputil.h"
#include "zelk_net.h"

int ConnSecurityDenyIPEnum(PYLIBSZLIST *ppslAddrs)
{
    if (ppslAddrs == nullptr || *ppslAddrs == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::UniqueFile fp(std::fopen(ZELK_HOSTS_DENY_FILE, "re"));
    // A missing file is a failure here, not an empty list.
    if (!fp) {
        syslog(LOG_ERR, "%s: %s(%d) - fopen(%s) failed!! err=[%s]\n", __FILE_NAME__, __func__,
               __LINE__, ZELK_HOSTS_DENY_FILE, std::strerror(errno));
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    char *raw = nullptr;
    size_t cap = 0;
    int rc = 0;
    std::string address;
    while (rc == 0 && ::getline(&raw, &cap, fp.Get()) > 0) {
        if (!ylib::ftp::DenyLineAddress(raw, address))
            continue;
        bool isAddress;
        {
            ylib::ErrorStateKeeper keep; // "ALL" and names are not failures
            isAddress = BlZELKNetIsIPAddr(address.c_str()) == 1;
        }
        if (isAddress && YLIBCSzListPush(ppslAddrs, address.c_str()) < 0) {
            syslog(LOG_ERR, "%s: %s(%d) - YLIBCSzListPush(%s) failed!! err=[%d]\n", __FILE_NAME__,
                   __func__, __LINE__, address.c_str(), YLIBCErrorGetCode());
            rc = -1;
        }
    }
    std::free(raw);
    // A read error ends the loop just as end of file does, so the stream is asked. After a failed
    // push that earlier error stands.
    if (rc == 0 && std::ferror(fp.Get())) {
        YLIB_SET_ERR(YLIB_ERR_READ);
        rc = -1;
    }
    // The count includes items the list held before the call.
    return rc < 0 ? -1 : (*ppslAddrs)->nItem;
}
