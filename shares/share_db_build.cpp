#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/internal/source_stamp.h"
#include "core/internal/log.h"
#include "shares/internal/share_section.h"
#include "ylib_file.h"
#include "ylib_string.h"
#include "zelk_share.h"

namespace {

using zelk::share::SzHash;

// What the value trimming of a configuration line takes off its ends.
constexpr std::string_view kBlanks = " \t\r\n";
using zelk::share::SzList;

enum class ShareSectionKind { None, Ignored, Reserved, Share };

// The section being collected: its name and kind, the lines of a reserved
// section or the keys of a share section.
struct ShareCollectedSection {
    ShareSectionKind kind = ShareSectionKind::None;
    char name[495] = {};
    SzList lines;
    SzHash keys;
};

void share_store_collected(PZELKSHAREDB pDb, ShareCollectedSection &sec,
                           const zelk::share::AccountTables &accounts)
{
    int r = 0;
    if (sec.kind == ShareSectionKind::Reserved)
        r = ShareDBSetOne(pDb, sec.lines.get(), nullptr, sec.name, 1);
    else if (sec.kind == ShareSectionKind::Share)
        r = zelk::share::StoreShareSection(pDb, sec.keys.get(), sec.name, &accounts);
    if (r != 0)
        YLOG_ERR("ShareDBSetOne() failed! zelkerr=0x%04X", YLIBCErrorGetCode());
    YLIBCSzListClear(sec.lines.get());
    YLIBCSzHashClear(sec.keys.get());
    sec.kind = ShareSectionKind::None;
}

void share_begin_section(ShareCollectedSection &sec, const char *line)
{
    if (ZELKShareParseSectionName(line, sec.name, sizeof sec.name) != 0) {
        YLOG_ERR("Failed to parse section name[%s], zelkerr=0x%04X", line, YLIBCErrorGetCode());
        sec.kind = ShareSectionKind::Ignored;
        return;
    }
    const int type = ShareSectionTypeGet(sec.name);
    if (type == 1) {
        if (ylib::WithBlockAddress(sec.lines, [&](PYLIBSZLIST *pp) {
                return YLIBCSzListPush(pp, sec.name);
            }) < 0) {
            YLOG_ERR("YLIBCSzListPush [%s] failed!! zelkerr=0x%04X", sec.name, YLIBCErrorGetCode());
            sec.kind = ShareSectionKind::Ignored;
            return;
        }
        sec.kind = ShareSectionKind::Reserved;
    } else {
        sec.kind = type == 0 ? ShareSectionKind::Share : ShareSectionKind::Ignored;
    }
}

// One line inside a section. false when the section is given up.
bool share_add_section_line(ShareCollectedSection &sec, char *line)
{
    if (YLIBCStrTrimSpace(line, nullptr) < 0)
        return false;
    if (sec.kind == ShareSectionKind::Reserved) {
        return ylib::WithBlockAddress(
                   sec.lines, [&](PYLIBSZLIST *pp) { return YLIBCSzListPush(pp, line); }) >= 0;
    }
    if (line[0] == '\0')
        return true;
    SzList pair(YLIBCSzListAlloc(YLIB_SZLIST_MIN_ALLOC));
    if (!pair)
        return false;
    const int split =
        ylib::WithBlockAddress(pair, [&](PYLIBSZLIST *pp) { return YLIBCStrSepPair(line, pp); });
    if (split != 0 || pair->nItem != 2)
        return false;
    const char *key = YLIBCSzListGet(pair.get(), 0);
    std::string value = YLIBCSzListGet(pair.get(), 1);
    if (zelk::share::ShareListKey(key)) {
        // The file service reads a list's quotes itself: "@sales team" as
        // the whole value is one group, not the two entries its bare text
        // would be.
        const std::string_view raw = std::strchr(line, '=') + 1;
        const size_t first = raw.find_first_not_of(kBlanks);
        value = first == std::string_view::npos
                    ? std::string()
                    : std::string(raw.substr(first, raw.find_last_not_of(kBlanks) - first + 1));
    }
    return ylib::WithBlockAddress(sec.keys, [&](PYLIBSZHASH *pp) {
               return YLIBCSzHashSetValue(pp, key, value.c_str());
           }) >= 0;
}

}  // namespace

extern "C" int ZELKShareDBBuild(FILE *fp, PZELKSHAREDB pDb)
{
    if (fp == nullptr || pDb == nullptr || pDb->pBdb == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The file as it is before its first byte is read: a change made while
    // it is read, in whatever second, leaves the database stale.
    ylib::bdb::SourceLook look;
    if (!ylib::bdb::LookAtSource(fileno(fp), look)) {
        YLOG_ERR("stat() [%s] failed, errno=%d/%m", ZELK_SMB_CONF, errno);
        return -1;
    }
    // Without the account tables no list can be checked and every share
    // would be dropped: that is no bad section but a build that cannot
    // run, and an empty database must never pass for the configuration.
    zelk::share::AccountTables accounts;
    if (!accounts.Open()) {
        YLOG_ERR("Failed to open the user and group databases, zelkerr=0x%04X",
                 YLIBCErrorGetCode());
        return -1;
    }
    ShareCollectedSection sec;
    sec.lines.reset(YLIBCSzListAlloc(YLIB_SZLIST_MIN_ALLOC));
    sec.keys.reset(YLIBCSzHashAlloc(1024));
    if (!sec.lines || !sec.keys) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    char *line = nullptr;
    size_t cbLine = 0;
    ssize_t len;
    errno = 0;
    while ((len = getline(&line, &cbLine, fp)) >= 0) {
        if (YLIBCFileIsSectionLine(line, static_cast<int>(len)) == 1) {
            share_store_collected(pDb, sec, accounts);
            share_begin_section(sec, line);
            continue;
        }
        if (sec.kind != ShareSectionKind::Reserved && sec.kind != ShareSectionKind::Share)
            continue;
        if (!share_add_section_line(sec, line)) {
            YLOG_ERR("Failed to set section data. section[%s], zelkerr=0x%04X", sec.name,
                     YLIBCErrorGetCode());
            // The rest of this section is not read; the share is not stored.
            YLIBCSzListClear(sec.lines.get());
            YLIBCSzHashClear(sec.keys.get());
            sec.kind = ShareSectionKind::Ignored;
        }
        errno = 0;
    }
    std::free(line);
    share_store_collected(pDb, sec, accounts);
    if (std::ferror(fp)) {
        YLOG_ERR("Fail to read the end of the file. errno=%d/%m", errno);
        YLIB_SET_ERR(YLIB_ERR_READ);
        return -1;
    }
    if (ylib::bdb::StoreSourceLook(pDb->pBdb, look) != 0) {
        YLOG_ERR("YLIBCBdbConfSyncTimeSet() failed!! zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    return 0;
}
