/*
 * Turns the text of the Samba configuration into share records. ReadConfSections collects one
 * section at a time and passes it to a visitor when the next header or the end of the file comes.
 * ShareFromSection makes a record from the keys of such a section, which StoreShareSection writes
 * to the database and ConfShareNames uses only to pick names by kind. The list and hash a visitor
 * sees belong to the collector and are emptied right after the call, so a visitor copies what it
 * wants to keep.
 */
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>
#include <syslog.h>

#include "core/internal/error_keep.h"
#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "core/internal/smb_list.h"
#include "shares/internal/share_section.h"
#include "ylib_file.h"
#include "ylib_string.h"
#include "zelk_share.h"

namespace {

// Exact match: a missing key, "Yes" or "1" all count as not set.
bool share_conf_is_yes(const YLIBSZHASH *pHash, const char *szKey)
{
    const char *v = YLIBCSzHashGetValue(pHash, szKey);
    return v != nullptr && std::strcmp(v, "yes") == 0;
}

// The entries of a list key, without "nobody" and without repeats (ignoring
// case), as they stand.
std::vector<std::string> share_named_entries(const std::vector<std::string> &entries)
{
    std::vector<std::string> out;
    for (const auto &e : entries) {
        // A comma has no place in a stored list; no account name holds one.
        if (strcasecmp(e.c_str(), "nobody") == 0 || e.find(',') != std::string::npos)
            continue;
        // The first spelling wins and the order stays: "Bob", "nobody", "bob", "@staff" comes out
        // as "Bob", "@staff".
        const bool seen = std::any_of(out.begin(), out.end(), [&](const std::string &k) {
            return strcasecmp(k.c_str(), e.c_str()) == 0;
        });
        if (!seen)
            out.push_back(e);
    }
    return out;
}

// No blank follows the comma: names_users_group splits at commas without trimming, so " @users"
// would not be recognised there.
std::string share_join(const std::vector<std::string> &entries)
{
    std::string out;
    for (const auto &e : entries)
        out += (out.empty() ? "" : ",") + e;
    return out;
}

// A list key's value, read as the file service reads it, with only the
// users and groups that exist, in their stored spelling. When the check
// itself fails (logged at notice priority) the names are kept as written:
// read as empty, the next dump would drop them from the configuration.
// Without account tables the names are kept as written, unchecked.
std::string share_valid_list(const zelk::share::AccountTables *accounts, int idx, const char *szRaw)
{
    if (szRaw == nullptr || szRaw[0] == '\0')
        return {};
    const std::vector<std::string> entries = ylib::smb::SplitList(szRaw);
    if (entries.empty())
        return {};
    if (accounts == nullptr)
        return share_join(share_named_entries(entries));
    // The pointers borrow the text of entries, which has to stay unchanged until the check
    // returns. The closing NULL marks the end of the array.
    std::vector<char *> argv;
    for (const auto &e : entries)
        argv.push_back(const_cast<char *>(e.c_str()));
    argv.push_back(nullptr);
    char *buf = nullptr;
    size_t cb = 0;
    std::string out;
    // Success without a buffer is treated like a failed check, so the list falls back to the names
    // as written instead of becoming empty.
    if (ZELKUserIGetValidUserList(argv.data(), &buf, &cb, accounts->Groups(), accounts->Users()) ==
            0 &&
        buf != nullptr) {
        out = buf;
    } else {
        // idx tells the lists apart in the log: 0 deny, 1 write, 2 read.
        syslog(LOG_NOTICE, "%s:%d ZELKUserGetValidUserList2 error. sz[%d]=[%s]", __FILE_NAME__,
               __LINE__, idx, szRaw);
        out = share_join(share_named_entries(entries));
    }
    // Reached on both paths, so a buffer left by a failed check is released too; out already holds
    // its own copy.
    std::free(buf);
    return out;
}

// Whether a checked list names the group "users" as a whole entry (a group
// such as "users2" is another group).
bool names_users_group(std::string_view list)
{
    // For "bob,@users2,@users" the passes compare "bob", "@users2" and then "@users", which
    // matches. The last entry has no comma, so substr takes the rest and the loop ends after it.
    // Each entry is copied because strcasecmp needs a terminated string.
    while (!list.empty()) {
        const size_t comma = list.find(',');
        const std::string entry(list.substr(0, comma));
        if (strcasecmp(entry.c_str(), "@users") == 0)
            return true;
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

// What the value trimming of a configuration line takes off its ends.
constexpr std::string_view kConfLineBlanks = " \t\r\n";

// None holds before the first header and after a hand-over; Ignored makes the reader skip lines up
// to the next header. Only Reserved and Share sections reach the visitor.
enum class ConfSectionKind { None, Ignored, Reserved, Share };

// The section being collected: its name and kind, the lines of a reserved
// section or the keys of a share section.
struct ConfCollectedSection {
    ConfSectionKind kind = ConfSectionKind::None;
    char name[495] = {};
    zelk::share::SzList lines;
    zelk::share::SzHash keys;
};

// Finishes the current section, and does no more than clear when there is none to show. Without
// the clearing, keys of one share would still be present when the next one is collected.
void conf_hand_over(ConfCollectedSection &sec, const zelk::share::ConfSectionVisit &visit)
{
    if (sec.kind == ConfSectionKind::Reserved || sec.kind == ConfSectionKind::Share)
        visit(zelk::share::ConfSection{sec.kind == ConfSectionKind::Reserved, sec.name,
                                       sec.lines.get(), sec.keys.get()});
    YLIBCSzListClear(sec.lines.get());
    YLIBCSzHashClear(sec.keys.get());
    sec.kind = ConfSectionKind::None;
}

// Expects a collector that conf_hand_over has just emptied, since it overwrites the name at once.
// A failure here only marks the section Ignored, so reading goes on with the next header.
void conf_begin_section(ConfCollectedSection &sec, const char *line)
{
    if (ZELKShareParseSectionName(line, sec.name, sizeof sec.name) != 0) {
        YLOG_ERR("Failed to parse section name[%s], zelkerr=0x%04X", line, YLIBCErrorGetCode());
        sec.kind = ConfSectionKind::Ignored;
        return;
    }
    const int type = ShareSectionTypeGet(sec.name);
    if (type == 1) {
        // The name goes in first, so that a reserved section's list starts with it and its lines
        // follow.
        if (ylib::WithBlockAddress(sec.lines, [&](PYLIBSZLIST *pp) {
                return YLIBCSzListPush(pp, sec.name);
            }) < 0) {
            YLOG_ERR("YLIBCSzListPush [%s] failed!! zelkerr=0x%04X", sec.name, YLIBCErrorGetCode());
            sec.kind = ConfSectionKind::Ignored;
            return;
        }
        sec.kind = ConfSectionKind::Reserved;
    } else {
        sec.kind = type == 0 ? ConfSectionKind::Share : ConfSectionKind::Ignored;
    }
}

// One line inside a section. false when the section is given up.
bool conf_add_section_line(ConfCollectedSection &sec, char *line)
{
    if (YLIBCStrTrimSpace(line, nullptr) < 0)
        return false;
    // Tested before the blank-line check below, so a reserved section's empty lines are pushed as
    // well, and its lines need not be key and value pairs.
    if (sec.kind == ConfSectionKind::Reserved) {
        return ylib::WithBlockAddress(
                   sec.lines, [&](PYLIBSZLIST *pp) { return YLIBCSzListPush(pp, line); }) >= 0;
    }
    if (line[0] == '\0')
        return true;
    zelk::share::SzList pair(YLIBCSzListAlloc(YLIB_SZLIST_MIN_ALLOC));
    if (!pair)
        return false;
    const int split =
        ylib::WithBlockAddress(pair, [&](PYLIBSZLIST *pp) { return YLIBCStrSepPair(line, pp); });
    // Anything but exactly a key and a value gives up the whole section, not just this line.
    if (split != 0 || pair->nItem != 2)
        return false;
    // key points into pair, which therefore has to outlive the store at the end.
    const char *key = YLIBCSzListGet(pair.get(), 0);
    std::string value = YLIBCSzListGet(pair.get(), 1);
    if (zelk::share::ShareListKey(key)) {
        // The file service reads a list's quotes itself: "@sales team" as
        // the whole value is one group, not the two entries its bare text
        // would be.
        const std::string_view raw = std::strchr(line, '=') + 1;
        // With `write list = "@sales team"` raw starts at the blank after "=", first is 1 and last
        // is 13, so the 13 characters from quote to quote are kept. A value of blanks only gives
        // npos and becomes empty.
        const size_t first = raw.find_first_not_of(kConfLineBlanks);
        const size_t last = raw.find_last_not_of(kConfLineBlanks);
        value = first == std::string_view::npos ? std::string()
                                                : std::string(raw.substr(first, last - first + 1));
    }
    return ylib::WithBlockAddress(sec.keys, [&](PYLIBSZHASH *pp) {
               return YLIBCSzHashSetValue(pp, key, value.c_str());
           }) >= 0;
}

}  // namespace

namespace zelk::share {

// Case matters here. These are the keys whose values ShareFromSection passes to share_valid_list,
// so the two have to stay in step: a list key left out here would lose its quotes before it is
// split.
bool ShareListKey(std::string_view key)
{
    return key == "invalid users" || key == "forbidden" || key == "write list" ||
           key == "read list";
}

// Fills a record on the stack with borrowed strings and lets ZELKShareAlloc build the block that
// is returned, which the caller owns.
PZELKSHARE ShareFromSection(const char *szName, const YLIBSZHASH *pHash,
                            const AccountTables *accounts)
{
    if (szName == nullptr || pHash == nullptr || pHash->nItem < 1) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }

    ZELKSHARE t{};
    // "forbidden" takes the place of "invalid users" as soon as the key is present, even with an
    // empty value; its presence also sets ZELKSHARE_FLAG_FORBIDDEN below.
    const char *forbidden = YLIBCSzHashGetValue(pHash, "forbidden");
    const std::string deny =
        share_valid_list(accounts, 0,
                         forbidden != nullptr ? forbidden
                                              : YLIBCSzHashGetValue(pHash, "invalid users"));
    const std::string write =
        share_valid_list(accounts, 1, YLIBCSzHashGetValue(pHash, "write list"));
    const std::string read =
        share_valid_list(accounts, 2, YLIBCSzHashGetValue(pHash, "read list"));

    // The order is the precedence: with "@users" in both the deny and the write list the type is
    // NONE. "guest ok" and "writeable" count only when no list names the group.
    if (names_users_group(deny)) {
        t.fType = ZELKSHARE_FTYPE_NONE;
    } else if (names_users_group(write)) {
        t.fType = ZELKSHARE_FTYPE_RW;
    } else if (names_users_group(read)) {
        t.fType = ZELKSHARE_FTYPE_RO;
    } else {
        const char *guestOk = YLIBCSzHashGetValue(pHash, "guest ok");
        const char *writeable = YLIBCSzHashGetValue(pHash, "writeable");
        t.fType = ShareFTypeGetFromConf(guestOk, writeable);
        if (t.fType < 0) {
            YLOG_ERR("errno=%d unknown error!! guest ok = %s, writeable = %s", errno,
                     guestOk != nullptr ? guestOk : "NULL",
                     writeable != nullptr ? writeable : "NULL");
            // Settings that give no known type fall back to read-only, so the share is kept
            // without granting write access.
            t.fType = ZELKSHARE_FTYPE_RO;
        }
    }

    const char *browseable = YLIBCSzHashGetValue(pHash, "browseable");
    // Only the exact value "no" hides the share; a missing key leaves it visible.
    t.browseable = browseable != nullptr && std::strcmp(browseable, "no") == 0 ? 0 : 1;
    // A plain assignment, so it has to come before every "|=" below and before the test for
    // ZELKSHARE_FLAG_SERVICE.
    t.flags = static_cast<ZELKSHARE_FLAGS>(ShareKindFlagsGet(szName));
    if (forbidden != nullptr)
        t.flags |= ZELKSHARE_FLAG_FORBIDDEN;
    t.lenEncKey = 32;
    const char *encryption = YLIBCSzHashGetValue(pHash, "encryption");
    if (encryption != nullptr && (t.flags & ZELKSHARE_FLAG_SERVICE) == 0) {
        // One value carries both the mount state and the visibility, and replaces what
        // "browseable" said: "browseable = no" with "encryption = yes" ends as mounted and
        // visible. An unknown value sets neither, yet the key settings after the loop are still
        // read.
        const struct {
            const char *value;
            ZELKSHARE_FLAGS state;
            int browseable;
        } states[] = {{"yes", ZELKSHARE_FLAG_ENC_MOUNTED, 1},
                      {"hide", ZELKSHARE_FLAG_ENC_MOUNTED, 0},
                      {"show", ZELKSHARE_FLAG_ENC_LOCKED, 1},
                      {"no", ZELKSHARE_FLAG_ENC_LOCKED, 0}};
        for (const auto &s : states) {
            if (std::strcmp(encryption, s.value) == 0) {
                t.flags |= s.state;
                t.browseable = s.browseable;
            }
        }
        if (share_conf_is_yes(pHash, "autodecrypt"))
            t.flags |= ZELKSHARE_FLAG_AUTODECRYPT;
        const char *keyLen = YLIBCSzHashGetValue(pHash, "lenEncKey");
        if (keyLen != nullptr && std::strcmp(keyLen, "16") == 0)
            t.lenEncKey = 16;
    }
    const struct {
        const char *key;
        ZELKSHARE_FLAGS flag;
    } flagKeys[] = {{"fileindex", ZELKSHARE_FLAG_FILEINDEX},
                    {"mediaindex", ZELKSHARE_FLAG_MEDIAINDEX},
                    {"edit zelkacl", ZELKSHARE_FLAG_ACL},
                    {"enable recycle bin", ZELKSHARE_FLAG_RECYCLE},
                    {"recycle bin admin only", ZELKSHARE_FLAG_RECYCLE_ADMIN},
                    {"hide unreadable", ZELKSHARE_FLAG_HIDE_UNREAD}};
    for (const auto &f : flagKeys)
        if (share_conf_is_yes(pHash, f.key))
            t.flags |= f.flag;
    const struct {
        const char *key;
        int bit;
    } ftpKeys[] = {{"ftp disable list", 0x1}, {"ftp disable modify", 0x2},
                   {"ftp disable download", 0x4}};
    // The bits add up: "ftp disable list" and "ftp disable download" both at "yes" give 0x1 | 0x4
    // = 0x5.
    for (const auto &f : ftpKeys)
        if (share_conf_is_yes(pHash, f.key))
            t.ftpDisable |= f.bit;

    // The casts only fit the record's field types. The names and paths belong to the caller and
    // the hash, the lists to locals that end with this function, so t itself must never be handed
    // out.
    t.szName = const_cast<char *>(szName);
    t.szComment = const_cast<char *>(HashValueOr(pHash, "comment", ""));
    // Unlike the comment, the path has no default: a section without the key passes NULL on.
    t.szPath = const_cast<char *>(YLIBCSzHashGetValue(pHash, "path"));
    t.szDenyList = const_cast<char *>(deny.c_str());
    t.szWriteList = const_cast<char *>(write.c_str());
    t.szReadList = const_cast<char *>(read.c_str());
    return ZELKShareAlloc(&t);
}

int StoreShareSection(PZELKSHAREDB pDb, const YLIBSZHASH *pHash, const char *szSection,
                      const AccountTables *pAccounts)
{
    if (pHash == nullptr || pHash->nItem < 1)
        return -1;
    // Here NULL tables choose ShareAllocFromConf; passed to ShareFromSection, NULL would leave the
    // lists unchecked. ShareBlock owns the record on every way out.
    const ShareBlock share(pAccounts != nullptr ? ShareFromSection(szSection, pHash, pAccounts)
                                                : ShareAllocFromConf(szSection, pHash));
    if (!share) {
        YLOG_ERR("ShareAllocFromConf [%s] failed. zelkerr=0x%04X", szSection, YLIBCErrorGetCode());
        return -1;
    }
    if (ZELKShareDBSet(pDb, nullptr, share.get()) != 0) {
        YLOG_ERR("ZELKShareDBSet failed. zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    return 0;
}

// A header line closes the section before it and opens the next; other lines go to the open
// section or are skipped when it is not collected.
int ReadConfSections(FILE *fp, const ConfSectionVisit &visit)
{
    if (fp == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ConfCollectedSection sec;
    sec.lines.reset(YLIBCSzListAlloc(YLIB_SZLIST_MIN_ALLOC));
    sec.keys.reset(YLIBCSzHashAlloc(1024));
    if (!sec.lines || !sec.keys) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    // getline grows this one buffer and reuses it for each line, so it is freed once, after the
    // loop.
    char *line = nullptr;
    size_t cbLine = 0;
    ssize_t len;
    errno = 0;
    while ((len = getline(&line, &cbLine, fp)) >= 0) {
        if (YLIBCFileIsSectionLine(line, static_cast<int>(len)) == 1) {
            // Has to come before conf_begin_section, which overwrites the name and kind the
            // visitor still needs.
            conf_hand_over(sec, visit);
            conf_begin_section(sec, line);
            continue;
        }
        if (sec.kind != ConfSectionKind::Reserved && sec.kind != ConfSectionKind::Share)
            continue;
        if (!conf_add_section_line(sec, line)) {
            YLOG_ERR("Failed to set section data. section[%s], zelkerr=0x%04X", sec.name,
                     YLIBCErrorGetCode());
            // The rest of this section is not read; the share is not stored.
            YLIBCSzListClear(sec.lines.get());
            YLIBCSzHashClear(sec.keys.get());
            sec.kind = ConfSectionKind::Ignored;
        }
        errno = 0;
    }
    std::free(line);
    // The last section has no header after it to trigger its hand-over.
    conf_hand_over(sec, visit);
    // getline returns -1 for the end of the file and for an error alike; ferror tells them apart.
    // Sections visited by then are not taken back, so a caller drops what it gathered on -1, as
    // ConfShareNames does.
    if (std::ferror(fp)) {
        YLOG_ERR("Fail to read the end of the file. errno=%d/%m", errno);
        YLIB_SET_ERR(YLIB_ERR_READ);
        return -1;
    }
    return 0;
}

std::optional<std::vector<std::string>> ConfShareNames(unsigned int kindMask)
{
    if (kindMask == 0 || kindMask > ZELK_SHARE_KIND_ALL) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return std::nullopt;
    }
    // By database key: the order of the database's walk, and the first
    // section of a name is the one its build keeps.
    std::map<std::string, std::string> names;
    // The shared lock covers opening the file and the whole read; names is filled by the visitor
    // during it.
    const int r = WithShareLockShared([&] {
        const ylib::UniqueFile conf(std::fopen(ZELK_SMB_CONF, "re"));
        if (!conf) {
            YLOG_ERR("fopen [%s] failed, errno=%d/%m", ZELK_SMB_CONF, errno);
            YLIB_SET_ERR(YLIB_ERR_OPEN);
            return -1;
        }
        return ReadConfSections(conf.Get(), [&](const ConfSection &sec) {
            if (sec.reserved)
                return;
            const ylib::ErrorStateKeeper keep;  // a section left out is no failure
            // No account tables are needed, because only the name and the kind of the record are
            // used and its lists are thrown away.
            const ShareBlock share(ShareFromSection(sec.name, sec.keys, nullptr));
            if (!share)
                return;
            // A name for which no key can be made is left out, like a section that gives no
            // record.
            auto key = ShareKey(share->szName);
            if (key && ZELKShareDBEnumTypeMatched(share.get(), kindMask) == 0)
                names.try_emplace(std::move(*key), share->szName);
        });
    });
    if (r != 0)
        return std::nullopt;
    // No matching share gives an empty vector, which callers can tell from the nullopt of a
    // failure. The names come out in key order, not file order.
    std::vector<std::string> out;
    out.reserve(names.size());
    for (auto &[key, name] : names)
        out.push_back(std::move(name));
    return out;
}

}  // namespace zelk::share
