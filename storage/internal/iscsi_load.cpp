// Loading the target, LUN and mapping files into records: each section is
// read into a hash, tested against the filter and, when it passes, built
// into a record appended to its list.
#include <cstdlib>
#include <initializer_list>
#include <cstring>
#include <strings.h>

#include "core/internal/log.h"
#include "storage/internal/iscsi_conf.h"
#include "ylib_file.h"

namespace zelk::iscsi {

namespace {

// The section being built, for the messages of a failed build.
struct SectionRead {
    // Only borrows its three parts: the hash is LoadKind's and is cleared for the next section, so
    // a SectionRead must not be kept beyond one build call.
    const ConfFile &file;
    const char *section;
    const YLIBSZHASH *hash;

    // Null stands for a missing key, which HasAll looks for and which NumberOf, IsYes and IsNo
    // accept.
    const char *Value(const char *key) const { return YLIBCSzHashGetValue(hash, key); }

    // Every key the section must have is there; the first missing one is
    // logged.
    bool HasAll(std::initializer_list<const char *> keys) const
    {
        for (const char *key : keys)
            if (Value(key) == nullptr) {
                YLOG_ERR("Failed to get %s in %s, errno=0X%X", key, file.path, YLIBCErrorGetCode());
                YLIB_SET_ERR(ZELK_ISCSI_ERR_SECTION);
                return false;
            }
        return true;
    }

    // Copies a key's value (there: HasAll) into a record's text field; one
    // that does not fit is refused rather than cut (a cut path would name
    // another device).
    bool CopyText(const char *key, char *field, std::size_t size) const
    {
        const char *value = Value(key);
        const std::size_t len = std::strlen(value);
        // The size includes the terminating NUL, so a field of 16 bytes takes 15 characters and a
        // value of 16 is refused; the copy below then takes len + 1 bytes to bring the NUL along.
        if (len >= size) {
            YLOG_ERR("%s of section '%s' in %s is too long", key, section, file.path);
            YLIB_SET_ERR(ZELK_ISCSI_ERR_SECTION);
            return false;
        }
        std::memcpy(field, value, len + 1);
        return true;
    }
};

// atoi of a value; a missing value counts as 0.
int32_t NumberOf(const char *value)
{
    // Text after the number is ignored and text without one gives 0: "12abc" counts as 12, "abc"
    // as 0.
    return value != nullptr ? static_cast<int32_t>(std::strtol(value, nullptr, 10)) : 0;
}

// A missing value, or one such as "on", is neither yes nor no, so which of the two tests a caller
// uses decides what such a value means.
bool IsYes(const char *value) { return value != nullptr && strcasecmp(value, "yes") == 0; }
bool IsNo(const char *value) { return value != nullptr && strcasecmp(value, "no") == 0; }

bool TextEquals(const char *value, const char *wanted)
{
    return value != nullptr && std::strcmp(value, wanted) == 0;
}

bool Listed(const int32_t *ids, int32_t count, int32_t id)
{
    for (int32_t i = 0; i < count; ++i)
        if (ids[i] == id)
            return true;
    return false;
}

// With exactly targets, LUNs and mappings asked for, backup objects are
// left out; no other filter looks at "bkp_obj".
bool LeftOutAsBackup(const ISCSI_CONF_FILTER &f, const YLIBSZHASH *hash)
{
    // A section without "bkp_obj" counts as 0 and stays in.
    return f.flags == ZELK_ISCSI_LOAD_ALL && NumberOf(YLIBCSzHashGetValue(hash, "bkp_obj")) == 1;
}

// The tid, name and IQN tests must all hold for the filters that are set. The text tests are exact
// in case, and a section that lacks the key fails them.
bool TargetPasses(const ISCSI_CONF_FILTER &f, const YLIBSZHASH *hash)
{
    if (LeftOutAsBackup(f, hash))
        return false;
    const int32_t tid = NumberOf(YLIBCSzHashGetValue(hash, "tid"));
    // With both flags set the single tid wins and the list is not looked at. An empty list
    // restricts nothing.
    if (f.flags & ZELK_ISCSI_FILTER_TID) {
        if (tid != f.tid)
            return false;
    } else if ((f.flags & ZELK_ISCSI_FILTER_TIDS) && f.tidCount > 0 &&
               !Listed(f.pTids, f.tidCount, tid)) {
        return false;
    }
    if ((f.flags & ZELK_ISCSI_FILTER_TARGET_NAME) &&
        !TextEquals(YLIBCSzHashGetValue(hash, "name"), f.szTargetName))
        return false;
    return !(f.flags & ZELK_ISCSI_FILTER_IQN) ||
           TextEquals(YLIBCSzHashGetValue(hash, "iqn"), f.szIqn);
}

bool LunPasses(const ISCSI_CONF_FILTER &f, const YLIBSZHASH *hash)
{
    if (LeftOutAsBackup(f, hash))
        return false;
    // Collected rather than returned at once, because a lid list further down overrides it. With a
    // name that differs and lid 3, a list of 3 and 5 lets the LUN pass, while the single-lid
    // filter for 3 still refuses it.
    bool passes = true;
    if ((f.flags & ZELK_ISCSI_FILTER_ROOTPATH) &&
        !TextEquals(YLIBCSzHashGetValue(hash, "rootpath"), f.szRootPath))
        passes = false;
    if ((f.flags & ZELK_ISCSI_FILTER_LUN_NAME) &&
        !TextEquals(YLIBCSzHashGetValue(hash, "name"), f.szLunName))
        passes = false;
    const int32_t lid = NumberOf(YLIBCSzHashGetValue(hash, "lid"));
    if (f.flags & ZELK_ISCSI_FILTER_LID)
        return passes && lid == f.lid;
    // A listed lid passes whatever the name and path tests gave.
    if ((f.flags & ZELK_ISCSI_FILTER_LIDS) && f.lidCount > 0)
        return Listed(f.pLids, f.lidCount, lid);
    return passes;
}

bool MappingPasses(const ISCSI_CONF_FILTER &f, const YLIBSZHASH *hash)
{
    // A filter whose flag is not set holds for every section. A missing key counts as 0 and so
    // matches a wanted 0; BuildMapping then refuses that section, which fails the load.
    const auto equals = [&](uint32_t flag, const char *key, int32_t wanted) {
        return !(f.flags & flag) || NumberOf(YLIBCSzHashGetValue(hash, key)) == wanted;
    };
    return equals(ZELK_ISCSI_FILTER_TID, "tid", f.tid) &&
           equals(ZELK_ISCSI_FILTER_LID, "lid", f.lid) &&
           equals(ZELK_ISCSI_FILTER_LUN, "lun", f.lun);
}

// Expects a zeroed record: a return before the name and password copies leaves those fields empty.
// The user and password keys must be present even when "authen" is "no".
bool BuildTarget(const SectionRead &s, ISCSI_TARGET &t)
{
    if (!s.HasAll({"tid", "name", "iqn", "enabled", "authen", "username", "password", "mutual",
                   "mutual_username", "mutual_password", "hdr_chksum", "data_chksum",
                   "send_seg_bytes", "recv_seg_bytes"}) ||
        !s.CopyText("name", t.szName, sizeof t.szName) ||
        !s.CopyText("iqn", t.szIqn, sizeof t.szIqn))
        return false;
    t.tid = NumberOf(s.Value("tid"));
    // Both start from the file's value, so they differ only after something changes one of them.
    t.isEnabled = t.isEnabledLoaded = IsYes(s.Value("enabled"));
    t.hdrChksum = IsYes(s.Value("hdr_chksum"));
    t.dataChksum = IsYes(s.Value("data_chksum"));
    t.sendSegBytes = NumberOf(s.Value("send_seg_bytes"));
    t.recvSegBytes = NumberOf(s.Value("recv_seg_bytes"));
    const char *sessions = s.Value("max_sessions");
    // An optional key: when missing it means one session, not the 0 that NumberOf would give.
    t.maxSessions = sessions != nullptr ? NumberOf(sessions) : 1;
    t.bkpObj = NumberOf(s.Value("bkp_obj"));
    t.auth = ZELK_ISCSI_AUTH_NONE;
    // Only "no" turns authentication off. Any other value, a misspelt one included, goes on to
    // CHAP, and "mutual" below is read the same way, so a bad value raises the level instead of
    // lowering it.
    if (IsNo(s.Value("authen")))
        return true;
    t.auth = ZELK_ISCSI_AUTH_CHAP;
    if (!s.CopyText("username", t.szUsername, sizeof t.szUsername) ||
        !s.CopyText("password", t.szPassword, sizeof t.szPassword))
        return false;
    if (IsNo(s.Value("mutual")))
        return true;
    t.auth = ZELK_ISCSI_AUTH_MUTUAL;
    return s.CopyText("mutual_username", t.szMutualUsername, sizeof t.szMutualUsername) &&
           s.CopyText("mutual_password", t.szMutualPassword, sizeof t.szMutualPassword);
}

bool BuildLun(const SectionRead &s, ISCSI_LUN &l)
{
    if (!s.HasAll({"lid", "name", "rootpath", "bytes", "pre_alloc"}) ||
        !s.CopyText("name", l.szName, sizeof l.szName) ||
        !s.CopyText("rootpath", l.szRootPath, sizeof l.szRootPath))
        return false;
    l.lid = NumberOf(s.Value("lid"));
    // Read back as the unsigned number it was written as.
    l.ullBytes = std::strtoull(s.Value("bytes"), nullptr, 10);
    l.preAlloc = IsYes(s.Value("pre_alloc"));
    // This key and "vaai_support" are not in the HasAll list above: a section without them loads
    // as 0 and false.
    l.bkpObj = NumberOf(s.Value("bkp_obj"));
    l.vaaiSupport = IsYes(s.Value("vaai_support"));
    l.kind = LunKindOf(l.szRootPath);
    // The kind is derived from the path alone. One that gives no kind fails the build, and with it
    // the whole load.
    if (l.kind == 0) {
        YLOG_ERR("unknown device type: [%s]", l.szRootPath);
        YLIB_SET_ERR(ZELK_ISCSI_ERR_SECTION);
        return false;
    }
    return true;
}

bool BuildMapping(const SectionRead &s, ISCSI_MAPPING &m)
{
    if (!s.HasAll({"tid", "lid", "lun"}))
        return false;
    m.tid = NumberOf(s.Value("tid"));
    m.lid = NumberOf(s.Value("lid"));
    m.lun = NumberOf(s.Value("lun"));
    return true;
}

// The walk that every kind shares. listWhat and hashWhat fill the messages
// of a failed listing ("targets" or "luns") and hash ("pshHash " or "").
template <typename Record, typename Passes, typename Build>
int LoadKind(const ConfFile &file, const char *listWhat, const char *hashWhat,
             const ISCSI_CONF_FILTER &filter, ISCSI_LIST_LINK &head, int32_t &count,
             Passes &&passes, Build &&build)
{
    // Held until the function returns, so the names listed below and the sections read by those
    // names come from the same state of the file.
    ActionLock lock;
    if (!TakeFileLock(lock, file))
        return -1;
    ylib::SzListPtr names;
    const int n = IscsiConfSectionEnum(file.path, names);
    if (n < 0) {
        YLOG_ERR("Failed to enum %s' sections, errno=0X%X", listWhat, YLIBCErrorGetCode());
        return -1;
    }
    // A missing file also gives 0 here, so it loads as an empty configuration and not as an error.
    if (n == 0)
        return 0;
    SectionHash hash(YLIBCSzHashAlloc(kSectionHashBytes));
    if (!hash) {
        YLOG_ERR("Failed to alloc %sfor %s, errno=0X%X", hashWhat, file.path, YLIBCErrorGetCode());
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    // One bad section fails the whole load: the records gathered so far are given up too, so a
    // caller is not left with part of a configuration.
    const auto fail = [&] {
        FreeList<Record>(head, count);
        return -1;
    };
    for (int i = 0; i < n; ++i) {
        const char *section = YLIBCSzListGet(names.get(), i);
        // The hash is reused for each section. Without the clearing, a target that lacks
        // "max_sessions" could take the value of the target before it.
        YLIBCSzHashClear(hash.get());
        // The call gets the address of the pointer and may change it. Ownership is given up before
        // and taken back after, so the owner holds the block that came back and does not free a
        // stale one.
        YLIBSZHASH *raw = hash.release();
        const int pairs = section != nullptr ? YLIBCFileGetSection(file.path, section, &raw) : -1;
        hash.reset(raw);
        // A section without pairs (0) is refused like one that could not be read.
        if (pairs <= 0) {
            YLOG_ERR("Failed to get section '%s' of %s, errno=0X%X", section != nullptr ? section : "",
                     file.path, YLIBCErrorGetCode());
            YLIB_SET_ERR(ZELK_ISCSI_ERR_SECTION);
            return fail();
        }
        // Filtered before it is built, so a section with missing keys does no harm to a load whose
        // filter leaves it out.
        if (!passes(filter, hash.get()))
            continue;
        // Zeroed, because the builders leave fields they do not reach untouched.
        auto *record = static_cast<Record *>(std::calloc(1, sizeof(Record)));
        if (record == nullptr) {
            YLOG_ERR("Failed to calloc, errno=%m");
            YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
            return fail();
        }
        ListInit(record->link);
        if (!build(SectionRead{file, section, hash.get()}, *record)) {
            // Not yet in the list, so fail() would not reach this record.
            FreeRecord(record);
            return fail();
        }
        ListAppend(head, record->link);
        ++count;
    }
    // The records in the list, not the n sections of the file; count is added to and not reset, so
    // it includes what it held on entry.
    return count;
}

}  // namespace

int LoadTargets(const ISCSI_CONF_FILTER &filter, ISCSI_CONF &conf)
{
    return LoadKind<ISCSI_TARGET>(kTargetFile, "targets", "pshHash ", filter, conf.targetList,
                                  conf.targetCount, TargetPasses,
                                  [](const SectionRead &s, ISCSI_TARGET &t) {
                                      if (BuildTarget(s, t))
                                          return true;
                                      // The tid may be the very key that is missing; it is then
                                      // logged as 0.
                                      YLOG_ERR("Failed to create target structure, tid:%d",
                                               NumberOf(s.Value("tid")));
                                      return false;
                                  });
}

int LoadLuns(const ISCSI_CONF_FILTER &filter, ISCSI_CONF &conf)
{
    return LoadKind<ISCSI_LUN>(kLunFile, "luns", "", filter, conf.lunList, conf.lunCount,
                               LunPasses, BuildLun);
}

int LoadMappings(const ISCSI_CONF_FILTER &filter, ISCSI_CONF &conf)
{
    return LoadKind<ISCSI_MAPPING>(kMappingFile, "targets", "", filter, conf.mappingList,
                                   conf.mappingCount, MappingPasses, BuildMapping);
}

}  // namespace zelk::iscsi
