/*
 * Turns a line of four colon-separated fields into a newly allocated group: the name, a field that
 * is ignored, the gid and the comma-separated members.
 */
#include <string>
#include <vector>

#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_group.h"

extern "C" int ZELKGroupDBUnpack(const char *szLine, PZELKGROUP *ppGroup)
{
    namespace zu = zelk::user;
    if (szLine == nullptr || ppGroup == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const auto fields = zu::SplitColon(szLine);
    if (fields.size() != 4) {
        YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
        return -1;
    }
    if (fields[0].empty()) {
        YLIB_SET_ERR(ZELK_ERR_GROUP_BAD_NAME);
        return -1;
    }
    std::vector<std::string> members;
    std::string_view rest = fields[3];
    // The piece is stored before the comma test, so "a,b" gives two members and an empty field
    // gives one empty member.
    while (true) {
        const size_t comma = rest.find(',');
        members.emplace_back(rest.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    // These pointers refer to the strings in members, so they are taken only after that vector has
    // stopped growing.
    std::vector<const char *> argv;
    for (const auto &m : members)
        argv.push_back(m.c_str());
    argv.push_back(nullptr);
    const std::string gidText(fields[2]);
    uint32_t gid = 0;
    if (!zu::ParseId(gidText.c_str(), &gid)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
        return -1;
    }
    const std::string name(fields[0]);
    if (ZELKGroupAlloc2(ppGroup, name.c_str(), gid, argv.data()) != 0) {
        YLOG_ERR("ZELKGroupAlloc2 failed. zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    return 0;
}
