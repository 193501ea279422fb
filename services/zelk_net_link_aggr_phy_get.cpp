#include <fcntl.h>
#include <string>

#include "core/internal/fd.h"
#include "core/internal/fd_io.h"
#include "core/internal/ifname.h"
#include "core/internal/log.h"
#include "ylib_string.h"
#include "zelk_net_linkaggr.h"

int ZELKNetLinkAggrPhyGet(const char *szBond, PYLIBSZLIST *ppList)
{
    if (ppList == nullptr || *ppList == nullptr || !ylib::IfnameSafe(szBond)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const std::string path = std::string("/sys/class/net/") + szBond + "/bonding/slaves";
    ylib::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    std::string text;
    if (!ylib::ReadAll(fd.Get(), text)) {
        YLIB_SET_ERR(YLIB_ERR_READ);
        return -1;
    }
    return YLIBCStrTok(text.c_str(), " \t\n", ppList);
}
