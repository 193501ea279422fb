/*
 * Turns one packed share record into a text section and writes it to an open stream.
 * GeneralSectionDump unpacks the record, lets format_share_section build the whole section in a
 * string, and only then writes, so a record that cannot be formatted puts nothing into the stream.
 * User lists pass through share_nobody_list on their way into the section.
 */
#include <cstdio>
#include <string>
#include <string_view>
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
    // Most lists of most shares are empty: 2 000 shares have 10 000 lists.
    if (szList == nullptr || szList[0] == '\0')
        return "nobody,nobody";
    std::vector<std::string> entries{"nobody"};
    for (auto &e : ylib::smb::SplitStoredList(szList))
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
    // A comma is added only when both lists have entries: "a" and "b,c" give "a,b,c", while an
    // empty read list gives plain "b,c".
    users = !read.empty() && !write.empty() ? read + "," + write : !read.empty() ? read : write;
    if (!users.empty() && RemoveSameUsers(users.data()) < 0) {
        YLOG_ERR("RemoveSameUsers() failed! zelkerr=0x%04X, szUserList=[%s]", YLIBCErrorGetCode(),
                 users.c_str());
        return false;
    }
    // RemoveSameUsers edits the characters in place and cannot change the string's size. If
    // "a,b,a" became "a,b", the size would still be 5 until this cut at the first NUL.
    users.resize(std::char_traits<char>::length(users.c_str()));
    char guestOk[32] = {};
    char writeable[32] = {};
    if (ShareFTypeSetToConf(s.fType, guestOk, writeable, sizeof guestOk, sizeof writeable) != 0) {
        YLOG_ERR("ShareFTypeSetToConf() failed! zelkerror=0x%04X, session[%s], fType=%d",
                 YLIBCErrorGetCode(), s.szName, s.fType);
        return false;
    }
    // Appended in place: a dump writes every share's section, and the
    // temporaries of "+" cost more than the writing.
    out.clear();
    out.reserve(640);
    const auto line = [&out](std::string_view key, std::string_view value) {
        out.append("\t").append(key).append("=").append(value).append("\n");
    };
    out.append("[").append(s.szName).append("]\n");
    // A forbidden share keeps its stored deny list under "forbidden", while "invalid users"
    // becomes nobody,@users,nobody. This adds one line to the 19 of a plain share; a mounted
    // encrypted share adds two more, and autodecrypt a third.
    if (s.flags & ZELKSHARE_FLAG_FORBIDDEN) {
        line("forbidden", share_nobody_list(s.szDenyList));
        line("invalid users", share_nobody_list("@users"));
    } else {
        line("invalid users", share_nobody_list(s.szDenyList));
    }
    line("valid users", share_nobody_list(users.c_str()));
    out.append("\tcomment=\"").append(s.szComment).append("\"\n");
    line("path", s.szPath);
    line("guest ok", guestOk);
    // Only the value 1 counts as shown; any other number reads as hidden.
    const bool shown = s.browseable == 1;
    if (s.flags & ZELKSHARE_FLAG_ENC_MOUNTED) {
        // The encryption value alone tells the four cases apart. With bit 0x1 set, browseable is
        // "no" and encryption says "show" or "no"; with it clear, encryption says "yes" for a
        // shown share and "hide" for a hidden one.
        if (s.flags & 0x1u) {
            line("browseable", "no");
            line("encryption", shown ? "show" : "no");
        } else {
            line("browseable", share_yes_no(shown));
            line("encryption", shown ? "yes" : "hide");
        }
        if (s.flags & ZELKSHARE_FLAG_AUTODECRYPT)
            line("autodecrypt", "yes");
        // Any stored length other than 16 is written as 32.
        line("lenEncKey", s.lenEncKey == 16 ? "16" : "32");
    } else {
        line("browseable", share_yes_no(shown));
    }
    // The array order is the output order. ftpDisable is a bit mask: 5 gives "yes" for list and
    // download and "no" for modify.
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
        line(l.key, share_yes_no(l.on));
    line("read list", share_nobody_list(s.szReadList));
    line("write list", share_nobody_list(s.szWriteList));
    line("writeable", writeable);
    return true;
}

}  // namespace

extern "C" int GeneralSectionDump(FILE *fp, const void *pValue, size_t cbValue)
{
    if (fp == nullptr || pValue == nullptr || cbValue == 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Starts as null because the failure path hands whatever the unpack left here to
    // ZELKShareFree; the owner below takes over only after success.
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
    // A short count is a failure too, and part of the section may then already be in the stream.
    if (std::fwrite(text.data(), 1, text.size(), fp) != text.size()) {
        YLIB_SET_ERR(YLIB_ERR_WRITE);
        return -1;
    }
    return 0;
}
