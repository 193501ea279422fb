/*
 * Finds the IPv4 default gateway in the kernel's routing table and writes it as dotted text. Lines
 * are read until the first route that is up, uses a gateway and has a zero destination and mask.
 * The result is 0 even when there is no such route; the buffer, cleared at the start, is then left
 * empty. Bad arguments, a table that cannot be opened and a line that does not parse give -1.
 */
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <net/route.h>
#include <syslog.h>
#include <utility>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "zelk_net.h"

int ZELKNetDefaultGatewayGet(char *szGateway, int cbGateway)
{
    if (szGateway == nullptr || cbGateway <= 0)
        return -1;
    std::memset(szGateway, 0, static_cast<size_t>(cbGateway));
    ylib::UniqueFile fp(std::fopen("/proc/net/route", "re"));
    if (!fp) {
        syslog(LOG_ERR, "%s (%d) Failed to open /proc/net/route, errno=[%s/%d]", __FILE_NAME__,
               __LINE__, std::strerror(errno), errno);
        return -1;
    }
    char *line = nullptr;
    size_t cap = 0;
    int rc = 0;
    bool first = true;
    while (::getline(&line, &cap, fp.Get()) > 0) {
        if (std::exchange(first, false))
            continue; // the column titles
        // Steps over the interface name in the first column, so that the scan starts at the
        // numbers.
        const char *fields = line + std::strcspn(line, " \t\n");
        if (*fields == '\0' || std::strspn(line, " \t\r\n") == std::strlen(line))
            continue;
        unsigned long dest = 0, gateway = 0, mask = 0;
        unsigned flags = 0;
        int refcnt = 0, use = 0, metric = 0, mtu = 0, window = 0, irtt = 0;
        if (std::sscanf(fields, "%lx%lx%X%d%d%d%lx%d%d%d", &dest, &gateway, &flags, &refcnt,
                        &use, &metric, &mask, &mtu, &window, &irtt) != 10) {
            syslog(LOG_ERR, "%s (%d) Unknow kernel routing table format, errno=[%s/%d]",
                   __FILE_NAME__, __LINE__, std::strerror(errno), errno);
            rc = -1;
            break;
        }
        if ((flags & (RTF_UP | RTF_GATEWAY)) == (RTF_UP | RTF_GATEWAY) && dest == 0 && mask == 0) {
            // The kernel prints the address as the 32-bit word it stores, so
            // the word read back is already in network byte order.
            in_addr addr{};
            addr.s_addr = static_cast<in_addr_t>(gateway);
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &addr, text, sizeof text);
            std::snprintf(szGateway, static_cast<size_t>(cbGateway), "%s", text);
            break;
        }
    }
    // The line buffer is allocated and grown by getline and reused for each line, so one free here
    // covers every way out of the loop.
    std::free(line);
    return rc;
}
