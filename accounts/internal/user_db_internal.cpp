/*
 * Holds the rules for keys, text records and source files that the account tables are built on.
 * Names become upper-cased keys and ids zero-padded ones, and both keys and values are stored with
 * their closing zero, which the get and put helpers add and strip. The builders read a source file
 * line by line, pass over comments and put each line under its key. Failures come back as a return
 * value, with the details mostly left in the library's error state.
 */
#include "accounts/internal/user_db_internal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>
#include <unistd.h>

#include "accounts/internal/db_tables.h"
#include "core/internal/log.h"
#include "ylib_unicode.h"

namespace zelk::user {

int AccountNameType(const char *szName)
{
    if (szName == nullptr)
        return 0;
    // The backslash is tested first, so a name holding both marks, such as "DOM\ann@x", is a
    // domain name.
    if (std::strchr(szName, '\\') != nullptr)
        return ZELK_USER_TYPE_DOMAIN;
    if (std::strchr(szName, '@') != nullptr)
        return ZELK_USER_TYPE_LDAP;
    return ZELK_USER_TYPE_LOCAL;
}

std::optional<std::string> UpperKey(const char *szName, int cbBuf)
{
    if (szName == nullptr || cbBuf <= 1) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return std::nullopt;
    }
    std::string buf(static_cast<size_t>(cbBuf), '\0');
    if (YLIBCUnicodeUTF8StrUpper(szName, buf.data(), cbBuf) < 0)
        return std::nullopt;
    // The last byte is left out of the scan, so the key never exceeds cbBuf - 1 bytes even if the
    // buffer is full.
    buf.resize(strnlen(buf.c_str(), buf.size() - 1));
    return buf;
}

std::string UidKey(uint32_t uid)
{
    char key[32];
    // Padding to 16 digits makes the byte order of the keys the numeric order: 1026 becomes
    // "0000000000001026".
    std::snprintf(key, sizeof key, "%016u", uid);
    return key;
}

bool ParseId(const char *szText, uint32_t *pId)
{
    // strtoul sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    char *end = nullptr;
    const unsigned long v = std::strtoul(szText, &end, 10);
    if (errno != 0)
        return false;
    // strtoul negates a value with a minus sign, so "-1" comes back as the largest unsigned long.
    // The range test is skipped for it, and the cast leaves 4294967295.
    const bool negative = std::strchr(szText, '-') != nullptr;
    if (!negative && v > UINT32_MAX)
        return false;
    *pId = static_cast<uint32_t>(v);
    return true;
}

bool ParseAccountId(std::string_view field, uint32_t *pId)
{
    const std::string text(field);
    // "abc" and an empty field both convert to 0 without an error; the first character tells them
    // from a real "0".
    if (!ParseId(text.c_str(), pId) || (*pId == 0 && text[0] != '0')) {
        YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
        return false;
    }
    return true;
}

int PutNameAndId(PYLIBBDB pName, PYLIBBDB pIds, const std::string &key, std::string_view line,
                 uint32_t id)
{
    // The id record holds the name's key, so a look-up by id takes a second step through the name
    // table. If the second store fails, the name record stays behind.
    if (PutText(pName, key, line) != 0 || PutText(pIds, UidKey(id), key) != 0) {
        YLOG_ERR("YLIBCBdbSet() failed! zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    return 0;
}

std::optional<std::string> GetText(PYLIBBDB pTable, const std::string &key)
{
    void *data = nullptr;
    size_t cb = 0;
    // The closing zero is part of the stored key; without the + 1 the look-up would miss the
    // record.
    if (YLIBCBdbGet(pTable, key.c_str(), key.size() + 1, &data, &cb) != 0)
        return std::nullopt;
    std::string value(static_cast<const char *>(data), cb);
    YLIBCBdbFree(data);
    // Values are stored with their zero; anything after a zero is not text.
    value.resize(std::strlen(value.c_str()));
    return value;
}

int PutText(PYLIBBDB pTable, const std::string &key, std::string_view value)
{
    // A view need not end in a zero, so it is copied to gain the one that is stored with the
    // value.
    std::string bytes(value);
    return YLIBCBdbSet(pTable, key.c_str(), key.size() + 1, bytes.c_str(), bytes.size() + 1);
}

int DeleteIfPresent(PYLIBBDB pTable, const std::string &key)
{
    if (YLIBCBdbDelete(pTable, key.c_str(), key.size() + 1) == 0)
        return 0;
    // Relies on the error code of the delete just made, so no other library call may come between.
    return YLIBCErrorGetCode() == YLIB_ERR_NOT_FOUND ? 0 : -1;
}

bool IsProtectedUid(uint32_t uid)
{
    // Has to come before the range test, which would otherwise cover 1022.
    if (uid == 1022)
        return false;
    // Guest support is asked about only for 1025; lower ids are settled by the first half.
    return uid <= 1024 || (uid <= 1025 && BlZELKGuestSupport() == 1);
}

void MarkForRebuild(PZELKUSERDB pDb)
{
    if (pDb != nullptr)
        MarkTablesForRebuild(SlotsOf(pDb, kTables));
}

// "a::b" gives "a", an empty field and "b", and an empty line gives one empty field. The fields
// point into the caller's line and last only as long as it does.
std::vector<std::string_view> SplitAt(std::string_view line, char sep)
{
    std::vector<std::string_view> fields;
    for (;;) {
        const size_t at = line.find(sep);
        fields.push_back(line.substr(0, at));
        if (at == std::string_view::npos)
            return fields;
        line.remove_prefix(at + 1);
    }
}

int ValidUserListOf(const std::vector<std::string_view> &names, char **pszBuf, size_t *pcbBuf,
                    struct _tag_ZELKGROUPDB *pGroupDb, PZELKUSERDB pUserDb)
{
    std::vector<std::string> items(names.begin(), names.end());
    std::vector<char *> argv;
    // Taken only once the list of copies is complete, since adding to it could move the strings
    // and leave these pointers stale.
    for (auto &i : items)
        argv.push_back(i.data());
    argv.push_back(nullptr);
    return ZELKUserIGetValidUserList(argv.data(), pszBuf, pcbBuf, pGroupDb, pUserDb);
}

PYLIBSZLIST SortedIds(const YLIBSZLIST *pList, const char *szKey)
{
    // Sizing the copy by the bytes in use, not the source's whole allocation, leaves out its spare
    // room.
    const int used = pList->cbAlloc - pList->cbFree;
    PYLIBSZLIST copy = YLIBCSzListAlloc(used > YLIB_SZLIST_MIN_ALLOC ? used : YLIB_SZLIST_MIN_ALLOC);
    if (copy == nullptr) {
        YLOG_ERR("YLIBCSzListAlloc failed. key=[%s], error=[0x%04X %s:%d]", szKey,
                 YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return nullptr;
    }
    for (int i = 0; i < pList->nItem; ++i) {
        const char *id = YLIBCSzListGet(pList, i);
        // Empty ids and gaps name no application.
        if (id == nullptr || *id == '\0')
            continue;
        // An id that cannot be added is logged and left out, and the others are still copied.
        if (YLIBCSzListPush(&copy, id) < 0)
            YLOG_ERR("YLIBCSzListPush failed. key=[%s], value=[%s], error=[0x%04X %s:%d]",
                     szKey, id, YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
    }
    YLIBCSzListSort(copy, YLIB_SZLIST_SORT_CMP);
    return copy;
}

PZELKUSERPWD ReadPasswdRecord(PZELKUSERDB pDb, const std::string &key, bool allUnreadableMissing)
{
    const auto line = GetText(pDb->pPWDName, key);
    if (!line) {
        // GetText makes no library call after a failed get, so the code read here is still that of
        // the get.
        if (allUnreadableMissing || YLIBCErrorGetCode() == YLIB_ERR_NOT_FOUND)
            YLIB_SET_ERR(ZELK_ERR_USER_NOT_FOUND);
        return nullptr;
    }
    PZELKUSERPWD pwd = nullptr;
    size_t cbPwd = 0;
    if (ZELKUserDBUnpack(line->c_str(), &pwd, &cbPwd) != 0)
        return nullptr;
    return pwd;
}

RootEuid::RootEuid() : saved_(geteuid())
{
    // With root already in effect nothing changes, so objects may be nested: the inner one saves 0
    // and leaves the switch back to the outer one. A failed switch is only logged, and the work
    // goes on under the caller's id.
    if (saved_ != 0 && seteuid(0) != 0)
        YLOG_ERR("Fail to seteuid(0).");
}

RootEuid::~RootEuid()
{
    if (saved_ != 0 && seteuid(saved_) != 0)
        YLOG_ERR("Fail to seteuid(%u).", static_cast<unsigned>(saved_));
}

LineFile::~LineFile()
{
    std::free(buf_);
    if (fp_ != nullptr)
        std::fclose(fp_);
}

bool LineFile::Next(std::string &line)
{
    if (fp_ == nullptr)
        return false;
    // getline reuses the buffer and grows it when needed, so it is kept between calls and freed by
    // the destructor.
    const ssize_t n = getline(&buf_, &cb_, fp_);
    if (n < 0)
        return false;
    line.assign(buf_, static_cast<size_t>(n));
    // The last line may lack a newline and is returned whole. An empty line returns true with
    // empty text, which sets it apart from the end of the file.
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    return true;
}

int CheckNameExists(PYLIBBDB pNames, const char *szKey, size_t cchKey, char *szBuf,
                    size_t cbBuf, int cNotFound)
{
    if (pNames == nullptr || szKey == nullptr || (szBuf == nullptr && cbBuf != 0)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return 0;
    }
    const auto line = GetText(pNames, std::string(szKey, cchKey));
    if (!line) {
        YLIB_SET_ERR(cNotFound);
        return 0;
    }
    // Without a buffer only the key's presence counts; the stored line is not checked for a colon.
    if (szBuf == nullptr)
        return 1;
    const size_t colon = line->find(':');
    // The name needs its length plus a zero: "ann:" has its colon at 3 and takes 4 bytes. A
    // shorter buffer is emptied rather than given a cut-off name, and one of 0 bytes is not
    // written to.
    if (colon == std::string::npos || colon >= cbBuf) {
        if (cbBuf > 0)
            szBuf[0] = '\0';
        if (colon == std::string::npos)
            YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
        return 0;
    }
    std::memcpy(szBuf, line->data(), colon);
    szBuf[colon] = '\0';
    return 1;
}

int ForEachSourceLine(const char *path, const std::function<int(const std::string &)> &each)
{
    LineFile in(path);
    if (!in.Open()) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    std::string line;
    while (in.Next(line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (each(line) != 0)
            return -1;
    }
    // The loop ends alike at the end of the file and on a read error; without this check a
    // half-read file would pass for a complete one.
    if (in.Failed()) {
        YLOG_ERR("feof failed. errno=%d/%m", errno);
        YLIB_SET_ERR(YLIB_ERR_READ);
        return -1;
    }
    return 0;
}

int BuildKeyedLines(PYLIBBDB pTable, const char *szPath, const char *szDelim, int cbKey,
                    const char *szKind)
{
    return ForEachSourceLine(szPath, [&](const std::string &line) {
        // The delimiter is matched as a whole string, not as a set of characters.
        const size_t at = line.find(szDelim);
        if (at == std::string::npos) {
            YLOG_ERR("%s format error, %s name = %s", szPath, szKind, line.c_str());
            // Zero keeps the reading going, so one malformed line does not cost the rest of the
            // file.
            return 0;
        }
        const auto key = UpperKey(line.substr(0, at).c_str(), cbKey);
        if (!key)
            return -1;
        // The value is the full line, name and delimiter included, in its original spelling.
        if (PutText(pTable, *key, line) != 0) {
            YLOG_ERR("YLIBCBdbSet() failed! zelkerr=0x%04X", YLIBCErrorGetCode());
            return -1;
        }
        return 0;
    });
}

}  // namespace zelk::user
