#include <cstdio>
#include <string>
#include <vector>

#include "core/internal/log.h"
#include "core/internal/smb_list.h"
#include "shares/share_db.h"
#include "zelk_share.h"

namespace {

const char *share_yes_no(bool on) { return on ? "yes" : "no"; }

// "nobody,<list>,nobody", or "nobody,nobody" for an empty list, in the
// file service's list syntax: an entry holding a blank ("@sales team") is
// quoted, or the file service would read it as two names.
std::string share_nobody_list(const char *szList)
{
    std::vector<std::string> entries{"nobody"};
    for (auto &e : ylib::smb::SplitStoredList(szList != nullptr ? szList : ""))
        entries.push_back(std::move(e));
    entries.emplace_back("nobody");
    std::size_t dropped = 0;
    std::string out = ylib::smb::FormatList(entries, &dropped);
    if (dropped != 0)
        YLOG_ERR("%zu list entries with a double quote cannot be written: [%s]", dropped,
                 szList);
    return out;
}

// The 19 lines of one share section, in their fixed order.
bool format_share_section(const ZELKSHARE &s, std::string &out)
{
    std::string users;
    const std::string read = s.szReadList;
    const std::string write = s.szWriteList;
    users = !read.empty() && !write.empty() ? read + "," + write : !read.empty() ? read : write;
    if (!users.empty() && RemoveSameUsers(users.data()) < 0) {
        YLOG_ERR("RemoveSameUsers() failed! zelkerr=0x%04X, szUserList=[%s]", YLIBCErrorGetCode(),
                 users.c_str());
        return false;
    }
    users.resize(std::char_traits<char>::length(users.c_str()));
    char guestOk[32] = {};
    char writeable[32] = {};
    if (ShareFTypeSetToConf(s.fType, guestOk, writeable, sizeof guestOk, sizeof writeable) != 0) {
        YLOG_ERR("ShareFTypeSetToConf() failed! zelkerror=0x%04X, session[%s], fType=%d",
                 YLIBCErrorGetCode(), s.szName, s.fType);
        return false;
    }
    out = std::string("[") + s.szName + "]\n";
    if (s.flags & ZELKSHARE_FLAG_FORBIDDEN) {
        out += "\tforbidden=" + share_nobody_list(s.szDenyList) + "\n";
        out += "\tinvalid users=" + share_nobody_list("@users") + "\n";
    } else {
        out += "\tinvalid users=" + share_nobody_list(s.szDenyList) + "\n";
    }
    out += "\tvalid users=" + share_nobody_list(users.c_str()) + "\n";
    out += std::string("\tcomment=\"") + s.szComment + "\"\n";
    out += std::string("\tpath=") + s.szPath + "\n";
    out += std::string("\tguest ok=") + guestOk + "\n";
    const bool shown = s.browseable == 1;
    if (s.flags & ZELKSHARE_FLAG_ENC_MOUNTED) {
        if (s.flags & 0x1u) {
            out += "\tbrowseable=no\n";
            out += std::string("\tencryption=") + (shown ? "show" : "no") + "\n";
        } else {
            out += std::string("\tbrowseable=") + share_yes_no(shown) + "\n";
            out += std::string("\tencryption=") + (shown ? "yes" : "hide") + "\n";
        }
        if (s.flags & ZELKSHARE_FLAG_AUTODECRYPT)
            out += "\tautodecrypt=yes\n";
        out += s.lenEncKey == 16 ? "\tlenEncKey=16\n" : "\tlenEncKey=32\n";
    } else {
        out += std::string("\tbrowseable=") + share_yes_no(shown) + "\n";
    }
    const struct {
        const char *key;
        bool on;
    } lines[] = {
        {"fileindex", (s.flags & ZELKSHARE_FLAG_FILEINDEX) != 0},
        {"mediaindex", (s.flags & ZELKSHARE_FLAG_MEDIAINDEX) != 0},
        {"edit zelkacl", (s.flags & ZELKSHARE_FLAG_ACL) != 0},
        {"enable recycle bin", (s.flags & ZELKSHARE_FLAG_RECYCLE) != 0},
        {"recycle bin admin only", (s.flags & ZELKSHARE_FLAG_RECYCLE_ADMIN) != 0},
        {"hide unreadable", (s.flags & ZELKSHARE_FLAG_HIDE_UNREAD) != 0},
        {"ftp disable list", (s.ftpDisable & 0x1) != 0},
        {"ftp disable modify", (s.ftpDisable & 0x2) != 0},
        {"ftp disable download", (s.ftpDisable & 0x4) != 0},
    };
    for (const auto &l : lines)
        out += std::string("\t") + l.key + "=" + share_yes_no(l.on) + "\n";
    out += "\tread list=" + share_nobody_list(s.szReadList) + "\n";
    out += "\twrite list=" + share_nobody_list(s.szWriteList) + "\n";
    out += std::string("\twriteable=") + writeable + "\n";
    return true;
}

}  // namespace

extern "C" int GeneralSectionDump(FILE *fp, const void *pValue, size_t cbValue)
{
    if (fp == nullptr || pValue == nullptr || cbValue == 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    PZELKSHARE share = nullptr;
    if (ZELKShareDBUnPack(pValue, cbValue, &share) != 0) {
        ZELKShareFree(share);
        YLOG_ERR("ZELKShareDBUnPack() failed!! zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    const zelk::share::ShareBlock owner(share);
    std::string text;
    if (!format_share_section(*share, text))
        return -1;
    if (std::fwrite(text.data(), 1, text.size(), fp) != text.size()) {
        YLIB_SET_ERR(YLIB_ERR_WRITE);
        return -1;
    }
    return 0;
}
