#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <syslog.h>

#include "accounts/internal/account_file.h"
#include "accounts/internal/account_files.h"
#include "accounts/internal/bulk_arena.h"
#include "accounts/internal/db_tables.h"
#include "accounts/internal/id_table.h"
#include "accounts/internal/table_snapshot.h"
#include "accounts/internal/user_db_internal.h"
#include "core/internal/bdb_file_walk.h"
#include "core/internal/log.h"
#include "zelk_user.h"

namespace {

namespace zu = zelk::user;

// A local name: neither a domain's (a backslash) nor a directory's ("@"),
// as AccountNameType tells it for text that holds no zero.
bool is_local(std::string_view name)
{
    return name.find_first_of("\\@") == std::string_view::npos;
}

// Lines gathered for one account file and handed over a block at a time:
// one write per line was as costly as the rest of the dump, and a whole
// file held at once is fresh memory that costs as much again.
class LineSink {
public:
    explicit LineSink(zu::AccountTempFile &file) : file_(file) { buf_.reserve(kBlock); }
    ~LineSink() { Flush(); }
    LineSink(const LineSink &) = delete;
    LineSink &operator=(const LineSink &) = delete;
    void Line(std::string_view text)
    {
        if (buf_.size() + text.size() >= kBlock)
            Flush();
        buf_.append(text).push_back('\n');
    }
    void Flush()
    {
        file_.Write(buf_);
        buf_.clear();
    }

private:
    static constexpr size_t kBlock = 256 * 1024;
    zu::AccountTempFile &file_;
    std::string buf_;
};

constexpr uint32_t kNone = UINT32_MAX;

// For each record of names, the record of table with the same key (tables
// in key order, joined in one pass), kNone for none; the first of equal
// keys answers, as a look-up would. nullptr when out of memory.
const uint32_t *match_keys(const zu::TableSnapshot &names, const zu::TableSnapshot &table,
                           zu::BulkArena &arena)
{
    auto *at = static_cast<uint32_t *>(arena.Allocate(names.Size() * sizeof(uint32_t) + 1));
    if (at == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return nullptr;
    }
    size_t j = 0;
    for (size_t i = 0; i < names.Size(); ++i) {
        const std::string_view key = names.Key(i);
        while (j < table.Size() && table.Key(j) < key)
            ++j;
        at[i] = j < table.Size() && table.Key(j) == key ? static_cast<uint32_t>(j) : kNone;
    }
    return at;
}

// The position of each user's line in the passwd file, by the name's key
// (as a build keys it), read once a dump meets users who share a uid.
class PasswdLineOrder {
public:
    PasswdLineOrder()
    {
        size_t line = 0;
        // An unreadable file leaves the users it could not rank in the
        // order of the walk: the dump is as sound, only that order is lost.
        zu::ForEachSourceLine(zu::kPasswd, [&](const std::string &text) {
            const std::string name(text.substr(0, text.find(':')));
            if (const auto key = zu::UpperKey(name.c_str(), 493))
                rank_.try_emplace(*key, line);
            ++line;
            return 0;
        });
    }
    // Users in the file first, by line; any other after them, as they were.
    void Sort(std::vector<std::string_view> &users) const
    {
        std::stable_sort(users.begin(), users.end(), [this](std::string_view a, std::string_view b) {
            return RankOf(a) < RankOf(b);
        });
    }

private:
    size_t RankOf(std::string_view name) const
    {
        const auto it = rank_.find(std::string(name));
        return it == rank_.end() ? SIZE_MAX : it->second;
    }
    std::unordered_map<std::string, size_t> rank_;
};

// The four user files from one walk of each table, joined in memory: the
// users in the order of the uid table (ascending uid, users of one uid in
// the order of their passwd lines), each with the records its name keys, as a
// look-up of the name and its zero finds them. A local user whose passwd
// or shadow record is missing fails the dump (the files would lose them);
// so does a uid table without records, or a table whose walk stops before
// its end.
int write_users(PZELKUSERDB pDb, zu::AccountTempFile &passwd, zu::AccountTempFile &shadow,
                zu::AccountTempFile &misc, zu::AccountTempFile &smb, ylib::bdb::TableWalker &walker)
{
    zu::BulkArena arena;
    zu::TableSnapshot ids(arena);
    if (ids.Load(pDb->pPWDUID, zu::TableSnapshot::Order::Walk, walker) != 0)
        return -1;
    if (ids.Size() == 0) {
        YLOG_ERR("YLIBCBdbCursorGet() failed! zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    zu::TableSnapshot names(arena);
    zu::TableSnapshot shadows(arena);
    zu::TableSnapshot miscs(arena);
    zu::TableSnapshot smbs(arena);
    using Order = zu::TableSnapshot::Order;
    if (names.Load(pDb->pPWDName, Order::Key, walker) != 0 ||
        shadows.Load(pDb->pPWDShadow, Order::Key, walker) != 0 ||
        miscs.Load(pDb->pPWDZelkser, Order::Key, walker) != 0 ||
        smbs.Load(pDb->pPWDSMB, Order::Key, walker) != 0)
        return -1;
    zu::NameIndex byName;
    const uint32_t *shadowOf = match_keys(names, shadows, arena);
    const uint32_t *miscOf = match_keys(names, miscs, arena);
    const uint32_t *smbOf = match_keys(names, smbs, arena);
    if (!byName.Build(names, arena) || shadowOf == nullptr || miscOf == nullptr ||
        smbOf == nullptr) {
        YLOG_ERR("no memory to join the user tables");
        return -1;
    }

    LineSink passwdLines(passwd);
    LineSink shadowLines(shadow);
    LineSink miscLines(misc);
    LineSink smbLines(smb);
    const auto write_user = [&](std::string_view name) {
        const auto user = byName.Find(name);
        if (!user) {
            YLIB_SET_ERR(YLIB_ERR_NOT_FOUND);
            YLOG_ERR("YLIBCBdbGet(pUserDb->pPWDName) [%s] failed. zelkerr=0x%04X",
                     std::string(name).c_str(), YLIBCErrorGetCode());
            return -1;
        }
        const uint32_t sh = shadowOf[*user];
        if (sh == kNone) {
            YLIB_SET_ERR(YLIB_ERR_NOT_FOUND);
            YLOG_ERR("YLIBCBdbGet(pUserDb->pPWDShadow) [%s] failed. zelkerr=0x%04X",
                     std::string(name).c_str(), YLIBCErrorGetCode());
            return -1;
        }
        passwdLines.Line(names.Value(*user));
        shadowLines.Line(shadows.Value(sh));
        if (miscOf[*user] != kNone)
            miscLines.Line(miscs.Value(miscOf[*user]));
        if (smbOf[*user] != kNone)
            smbLines.Line(smbs.Value(smbOf[*user]));
        return 0;
    };
    // The uid table's records, meta records aside, in walk order: ascending
    // uid. The tree keeps the users of one uid in no order of its own (a
    // build stores them as its inserts happen to fall), so they are written
    // in the order of their lines in the passwd file the tables come from.
    std::optional<PasswdLineOrder> lineOrder;
    std::vector<std::string_view> sameUid;
    for (size_t r = 0; r < ids.Size();) {
        size_t end = r + 1;
        while (end < ids.Size() && ids.Key(end) == ids.Key(r))
            ++end;
        sameUid.clear();
        for (size_t i = r; i < end; ++i)
            if (is_local(ids.Value(i)))
                sameUid.push_back(ids.Value(i));
        if (sameUid.size() > 1) {
            if (!lineOrder)
                lineOrder.emplace();
            lineOrder->Sort(sameUid);
        }
        for (const std::string_view name : sameUid)
            if (write_user(name) != 0)
                return -1;
        r = end;
    }
    return 0;
}

// Whether a line of the Samba password file is an account's entry: after
// blanks and tabs, a name, ":" and a uid of decimal digits ended by ":".
bool is_smb_entry(std::string_view line)
{
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos || line[start] == '#' || line[start] == '\r')
        return false;
    const size_t colon = line.find(':', start);
    if (colon == std::string_view::npos)
        return false;
    const std::string_view rest = line.substr(colon + 1);
    const size_t end = rest.find_first_not_of("0123456789");
    return end != 0 && end != std::string_view::npos && rest[end] == ':';
}

// The lines of the Samba password file that are no account's entry:
// comments and lines no reader takes for one. The database keeps only the
// lines it keys by name, so the dump carries the others over from the file
// it replaces, after the entries. An entry is never carried, so a removed
// user's hashes go with the user; a line the database holds as it stands
// for a local user is written with that user.
int carry_smb_extras(PZELKUSERDB pDb, zu::AccountTempFile &smb)
{
    zu::LineFile in(zu::kSmbFile.target);
    if (!in.Open())
        return 0;
    std::string line;
    std::string kept;
    while (in.Next(line)) {
        if (line.empty() || is_smb_entry(line))
            continue;
        const size_t colon = line.find(':');
        if (colon != std::string::npos && line[0] != '#' &&
            is_local(std::string_view(line).substr(0, colon))) {
            const auto key = zu::UpperKey(line.substr(0, colon).c_str());
            const auto held = key ? zu::GetText(pDb->pPWDSMB, *key) : std::nullopt;
            if (held && *held == line && zu::GetText(pDb->pPWDName, *key))
                continue;
        }
        kept.append(line).push_back('\n');
    }
    if (in.Failed()) {
        YLOG_ERR("read %s failed. errno=%d/%m", zu::kSmbFile.target, errno);
        YLIB_SET_ERR(YLIB_ERR_READ);
        return -1;
    }
    smb.Write(kept);
    return 0;
}

int dump_into(PZELKUSERDB pDb, zu::AccountTempFile *files[5])
{
    // The first file of the rename order is made first (see the open).
    zu::AccountTempFile *const openOrder[5] = {files[4], files[0], files[1], files[2], files[3]};
    static_assert(zu::kReplaceOrder[0] == &zu::kAppPrivFile);
    if (zu::OpenAccountFiles(openOrder) != 0)
        return -1;
    const auto current =
        zu::GetCurrentId(pDb->pPWDUID, ZELK_USERDB_CURRENT_UID, ZELK_USERDB_CURRENT_UID_LEN);
    if (!current) {
        YLOG_ERR("YLIBCBdbGet() failed, zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    char index[64];
    std::snprintf(index, sizeof index, "#$%s$%d$\n", zu::kUidIndexTag, *current);
    files[2]->Write(index);
    files[2]->Write("# record user misc, format \"user_name:user_privilege:user_mail\"\n");

    // One walker for the six tables: the buffer of the largest is made once.
    ylib::bdb::TableWalker walker;
    if (write_users(pDb, *files[0], *files[1], *files[2], *files[3], walker) != 0 ||
        carry_smb_extras(pDb, *files[3]) != 0)
        return -1;
    zu::AppPrivDump(pDb->pPWDAppPriv, files[4]->Stream(), walker);

    if (zu::FinishAccountFiles({files, 5}) != 0)
        return -1;
    const PYLIBBDB recorded[5] = {pDb->pPWDName, pDb->pPWDShadow, pDb->pPWDZelkser, pDb->pPWDSMB,
                                  pDb->pPWDAppPriv};
    for (size_t i = 0; i < 5; ++i)
        zu::KeepTimeApartFromTable(fileno(files[i]->Stream()), recorded[i], files[i]->TempPath());
    return 0;
}

}  // namespace

extern "C" int ZELKUserDBDump(PZELKUSERDB pDb)
{
    if (pDb == nullptr || pDb->pPWDUID == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    using zu::FileKind;
    zu::AccountTempFile passwd(zu::kPasswdFile.target, zu::kPasswdFile.temp, FileKind::Public);
    zu::AccountTempFile shadow(zu::kShadowFile.target, zu::kShadowFile.temp, FileKind::Secret);
    zu::AccountTempFile misc(zu::kMiscFile.target, zu::kMiscFile.temp, FileKind::Public);
    zu::AccountTempFile smb(zu::kSmbFile.target, zu::kSmbFile.temp, FileKind::Secret);
    zu::AccountTempFile priv(zu::kAppPrivFile.target, zu::kAppPrivFile.temp, FileKind::Public);
    zu::AccountTempFile *files[5] = {&passwd, &shadow, &misc, &smb, &priv};

    int result = dump_into(pDb, files);
    for (auto *f : files) {
        if (!f->Close() && result == 0) {
            YLOG_ERR("fflush failed!! errno=%d/%m", errno);
            YLIB_SET_ERR(errno == ENOSPC ? YLIB_ERR_NO_SPACE : YLIB_ERR_WRITE);
            result = -1;
        }
    }
    if (result == 0 && USERIRenameTempFiles() != 0) {
        zu::MarkForRebuild(pDb);
        return -1;
    }
    if (USERIRemoveTempFiles() != 0)
        result = -1;
    if (result != 0) {
        // The tables hold a change the files never got: rebuild from the files.
        zu::MarkForRebuild(pDb);
        return -1;
    }
    zu::UserSourceLooks looks;
    if (!zu::LookAtUserSources(looks, true) || zu::StoreUserSourceLooks(pDb, looks) != 0) {
        YLOG_ERR("UserDbConfSyncTimeSet() failed! zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    return 0;
}
