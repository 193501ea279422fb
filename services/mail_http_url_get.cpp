#include <cstring>
#include <string>
#include <strings.h>

#include "core/internal/log.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "zelk_notify.h"

int ZELKMailHttpUrlGet(char *szList, int cbList)
{
    if (szList == nullptr || cbList <= 0) {
        YLOG_ERR("Bad parameter.");
        return -1;
    }
    char host[1024] = {}, extPort[16] = {};
    if (YLIBCFileGetKeyValue(YLIB_INFO_CONF, "external_host_ip", host, sizeof host, 0) < 0 ||
        YLIBCFileGetKeyValue(YLIB_INFO_CONF, "external_port_nxo_http", extPort, sizeof extPort,
                             0) < 0)
        return -1;
    char ddns[16] = {};
    const bool ddnsOn =
        YLIBCFileGetKeyValue(YLIB_INFO_CONF, "ddns_update", ddns, sizeof ddns, 0) > 0 &&
        strcasecmp(ddns, "yes") == 0;
    std::string urlHost = host;
    if (ddnsOn && urlHost.empty()) {
        char name[1024] = {};
        if (ZELKDdnsHostnameGet(name, sizeof name) != 0) {
            YLOG_ERR("Failed to get the DDNS host name.");
            return -1;
        }
        // The tool's line comes with its line end, which is no part of a
        // host name.
        urlHost.assign(name, std::strcspn(name, "\r\n"));
    }
    if (urlHost.empty())
        return -1;
    std::string port = extPort;
    if (port.empty()) {
        char admin[1024] = {};
        if (YLIBCFileGetKeyValue(YLIB_INFO_CONF, "admin_port", admin, sizeof admin, 0) > 0)
            port = admin;
    }
    if (port.empty())
        port = "5000";
    const std::string item = ", http://" + urlHost + ":" + port + "/";
    // The item goes behind the present text, so szList must come in terminated, if only as an
    // empty string.
    const std::size_t used = std::strlen(szList);
    // The comparison keeps a byte for the terminator: 10 characters in use and an item of 20 need
    // a cbList of at least 31.
    if (used + item.size() >= static_cast<std::size_t>(cbList))
        return -1;
    std::memcpy(szList + used, item.c_str(), item.size() + 1);
    return 0;
}
