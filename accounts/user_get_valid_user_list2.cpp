#include <string>
#include <vector>

#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int ZELKUserGetValidUserList2(const char *szNames, char **pszBuf, size_t *pcbBuf,
                                         struct _tag_ZELKGROUPDB *pGroupDb, PZELKUSERDB pUserDb)
{
    if (szNames == nullptr || pszBuf == nullptr || pUserDb == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    std::vector<std::string> items;
    std::string_view rest(szNames);
    while (true) {
        const size_t comma = rest.find(',');
        items.emplace_back(rest.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    std::vector<char *> argv;
    for (auto &i : items)
        argv.push_back(i.data());
    argv.push_back(nullptr);
    return ZELKUserIGetValidUserList(argv.data(), pszBuf, pcbBuf, pGroupDb, pUserDb);
}
