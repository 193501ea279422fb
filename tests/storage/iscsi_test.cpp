/*
 * Drives the iSCSI configuration library through its add, remove and load calls and checks what
 * reaches the files, the loaded records, the error codes, the log and the file modes. target() and
 * lun() build records for the add calls, and Loaded reads sections back through a filter and frees
 * the result. valueOf() and sectionsOf() read the same files through the general key reader, so a
 * mistake in writing can be told from one in loading. addSampleConfiguration() gives several tests
 * a common data set, and the ids in their expectations refer to it. The tests share the four fixed
 * file paths, so their expectations count on starting without leftover sections.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "storage/internal/iscsi_lock.h"
#include "testing/support/compare/file_state.h"
#include "testing/support/compare/log_lines.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_devices.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_hash.h"
#include "zelk_iscsi.h"

namespace {

using namespace ylib_testing;

const std::string kTargets = ZELK_ISCSI_TARGET_CONF;
const std::string kLuns = ZELK_ISCSI_LUN_CONF;
const std::string kMappings = ZELK_ISCSI_MAPPING_CONF;
const std::string kAcls = ZELK_ISCSI_ACL_CONF;

// Differs from the mutual secret below, so a load that swapped the two fields would fail the
// comparisons, and the log test can search for either one.
constexpr const char *kSecret = "s3cr3t-CHAP-one";
constexpr const char *kMutualSecret = "s3cr3t-CHAP-two";

// Cuts the text to size - 1 characters and always ends it with a NUL. A field without an end
// therefore can't be made here; the test that needs one fills the field with memset.
void copyText(char *field, std::size_t size, const char *text)
{
    std::snprintf(field, size, "%s", text);
}

// The IQN is derived from the name, so "alpha" gives "iqn.2026-01.test:alpha", and two targets of
// one name also share their IQN. FilterCriteria relies on that.
ISCSI_TARGET target(int tid, const char *name, int auth = ZELK_ISCSI_AUTH_NONE)
{
    // Zeroes the whole record, so what isn't set below, such as dataChksum, bkpObj and
    // isEnabledLoaded, starts at 0 and the texts start empty.
    ISCSI_TARGET t{};
    t.tid = tid;
    t.isEnabled = 1;
    t.hdrChksum = 1;
    copyText(t.szName, sizeof t.szName, name);
    copyText(t.szIqn, sizeof t.szIqn, ("iqn.2026-01.test:" + std::string(name)).c_str());
    t.recvSegBytes = 262144;
    t.sendSegBytes = 65536;
    t.maxSessions = 4;
    t.auth = auth;
    // Any authentication fills the first user and secret; mutual authentication fills the second
    // pair as well. Without authentication both pairs stay empty.
    if (auth != ZELK_ISCSI_AUTH_NONE) {
        copyText(t.szUsername, sizeof t.szUsername, "chapuser");
        copyText(t.szPassword, sizeof t.szPassword, kSecret);
    }
    if (auth == ZELK_ISCSI_AUTH_MUTUAL) {
        copyText(t.szMutualUsername, sizeof t.szMutualUsername, "mutualuser");
        copyText(t.szMutualPassword, sizeof t.szMutualPassword, kMutualSecret);
    }
    return t;
}

// Leaves kind at zero. The loader is expected to work it out from the path: a file for
// /volume1/..., a block device for /dev/... or an empty path. The default size is 1 << 30 bytes, 1
// GiB.
ISCSI_LUN lun(int lid, const char *name, const char *path, unsigned long long bytes = 1ull << 30)
{
    ISCSI_LUN l{};
    l.lid = lid;
    copyText(l.szName, sizeof l.szName, name);
    copyText(l.szRootPath, sizeof l.szRootPath, path);
    l.ullBytes = bytes;
    return l;
}

// A loaded configuration, freed when the test is done with it.
struct Loaded {
    // The lists are circular and pass through the heads inside conf, so the object must stay where
    // it was built: a walk over a copy would not come back to the copy's own head.
    ISCSI_CONF conf{};
    int rc = -1;
    // A failed load doesn't throw; it shows in rc alone, so tests check rc before they use the
    // records. The destructor frees conf after a failure too.
    explicit Loaded(const ISCSI_CONF_FILTER &f) { rc = ZELKIscsiConfGet(&f, &conf); }
    explicit Loaded(uint32_t flags) : Loaded(ISCSI_CONF_FILTER{.flags = flags}) {}
    ~Loaded() { ZELKIscsiConfFree(&conf); }

    // Turns an intrusive list into a vector in list order. Record must have a member named link,
    // and must be the type the list really holds, since the casts check nothing. The pointers lead
    // into the loaded configuration and are valid as long as the Loaded object lives.
    template <typename Record>
    static std::vector<const Record *> records(const ISCSI_LIST_LINK &head)
    {
        std::vector<const Record *> out;
        // The walk ends on coming back to the head, which belongs to no record; an empty list has
        // a head that points to itself. Each link lies inside its record, so its offset is
        // subtracted: with the link 16 bytes in, a link at 0x1010 belongs to the record at 0x1000.
        for (const ISCSI_LIST_LINK *at = head.next; at != &head; at = at->next)
            out.push_back(reinterpret_cast<const Record *>(reinterpret_cast<const char *>(at) -
                                                           offsetof(Record, link)));
        return out;
    }
    std::vector<const ISCSI_TARGET *> targets() const { return records<ISCSI_TARGET>(conf.targetList); }
    std::vector<const ISCSI_LUN *> luns() const { return records<ISCSI_LUN>(conf.lunList); }
    std::vector<const ISCSI_MAPPING *> mappings() const
    {
        return records<ISCSI_MAPPING>(conf.mappingList);
    }
    // The ids in list order; the count must agree with the list.
    template <typename Record, typename Id>
    static std::vector<int> ids(const std::vector<const Record *> &records, Id id, int count)
    {
        std::vector<int> out;
        for (const Record *r : records)
            out.push_back(r->*id);
        // A mismatch is reported without leaving the function, so the ids are still returned and
        // the caller's own comparison runs as well.
        EXPECT_EQ(count, static_cast<int>(out.size()));
        return out;
    }
    std::vector<int> tids() const { return ids(targets(), &ISCSI_TARGET::tid, conf.targetCount); }
    std::vector<int> lids() const { return ids(luns(), &ISCSI_LUN::lid, conf.lunCount); }
    // tid, lid, lun, and which of its target and LUN the mapping found.
    using Link = std::tuple<int, int, int, bool, bool>;
    // Flattens the mappings into tuples that compare in one step. {1, 9, 2, true, false} is target
    // 1 mapped to LUN 9 as number 2, with the target loaded and no LUN 9 found.
    std::vector<Link> links() const
    {
        std::vector<Link> out;
        for (const ISCSI_MAPPING *m : mappings()) {
            // A null pointer is a valid result, recorded as false below. A pointer that is set
            // must lead to the record with the mapping's own id.
            if (m->pTarget != nullptr) {
                EXPECT_EQ(m->pTarget->tid, m->tid);
            }
            if (m->pLun != nullptr) {
                EXPECT_EQ(m->pLun->lid, m->lid);
            }
            out.emplace_back(m->tid, m->lid, m->lun, m->pTarget != nullptr, m->pLun != nullptr);
        }
        EXPECT_EQ(conf.mappingCount, static_cast<int>(out.size()));
        return out;
    }
};

// A key of a section as the system's own reader finds it ("" when absent).
std::string valueOf(const std::string &file, const std::string &section, const char *key)
{
    char value[512] = "";
    // Every nonzero result becomes "", so callers can't tell an absent key from an empty value.
    // The checks that use this expect a text that isn't empty.
    if (YLIBCFileGetSectionValue(file.c_str(), section.c_str(), key, value, sizeof value) != 0)
        return "";
    return value;
}

std::vector<std::string> sectionsOf(const std::string &file)
{
    // The list goes to the reader by address, so the one freed below is whatever the pointer holds
    // after the call. The names are copied into strings before that.
    YLIBSZLIST *list = YLIBCSzListAlloc(1024);
    std::vector<std::string> out;
    // A negative result leaves the vector empty, the same answer as for a file without sections.
    // Tests that must know whether the file exists ask targetExists().
    if (YLIBCFileEnumSection(file.c_str(), &list) >= 0)
        for (int i = 0; i < list->nItem; ++i)
            out.emplace_back(list->item[i]);
    YLIBCSzListFree(list);
    return out;
}


// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t occurrences(const std::string &text, const std::string &what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Targets 1 to 3 (2 a backup object, 3 unmapped), LUNs 1 to 3 (2 a backup
// object), a mapping to a missing LUN and one from a missing target.
void addSampleConfiguration()
{
    // The ASSERT checks below return from this helper, not from the test that called it. After a
    // failure the caller goes on with a partial configuration, and its later failures follow from
    // the first.
    makeDir("/usr/zelk/etc");
    ISCSI_TARGET t1 = target(1, "alpha", ZELK_ISCSI_AUTH_MUTUAL);
    ISCSI_TARGET t2 = target(2, "beta", ZELK_ISCSI_AUTH_CHAP);
    t2.bkpObj = 1;
    ISCSI_TARGET t3 = target(3, "gamma");
    t3.isEnabled = 0;
    for (const ISCSI_TARGET *t : {&t1, &t2, &t3})
        ASSERT_EQ(ZELKIscsiConfTargetAdd(t), 0) << t->tid;
    // The size is above the signed 64-bit maximum and has low bits set, so a path through a signed
    // number or a double would alter it. It is stored as 9223372036854775813.
    ISCSI_LUN l1 = lun(1, "lun-one", "/volume1/.iscsi/lun1.img", 0x8000000000000005ull);
    l1.preAlloc = 1;
    l1.vaaiSupport = 1;
    ISCSI_LUN l2 = lun(2, "lun-two", "/dev/vg1/iscsi_2");
    l2.bkpObj = 1;
    // An empty root path is accepted by the add and loads as a block device.
    ISCSI_LUN l3 = lun(3, "lun-three", "");
    for (const ISCSI_LUN *l : {&l1, &l2, &l3})
        ASSERT_EQ(ZELKIscsiConfLUNAdd(l), 0) << l->lid;
    // Adding a mapping doesn't require its ends to exist: LUN 9 and target 7 are accepted below.
    // The last argument differs in each call, which makes every mapping recognizable in the
    // results.
    ASSERT_EQ(ZELKIscsiConfMappingAdd(1, 1, 0), 0);
    ASSERT_EQ(ZELKIscsiConfMappingAdd(2, 2, 1), 0);
    ASSERT_EQ(ZELKIscsiConfMappingAdd(1, 9, 2), 0);
    ASSERT_EQ(ZELKIscsiConfMappingAdd(7, 3, 3), 0);
    ASSERT_EQ(ZELKIscsiConfACLAdd(1, "iqn.2026-01.test:host1", 3), 0);
}

TEST(IscsiConf, AddedToEmptyFilesAndLoadedWithAndWithoutBackupObjects)
{
    addSampleConfiguration();
    // Sections stand in the order of adding, and their names carry the ids: target 7 with LUN 3
    // becomes iSCSI_MAP_T7_L3.
    EXPECT_EQ(sectionsOf(kTargets), (std::vector<std::string>{"iSCSI_T1", "iSCSI_T2", "iSCSI_T3"}));
    EXPECT_EQ(sectionsOf(kMappings),
              (std::vector<std::string>{"iSCSI_MAP_T1_L1", "iSCSI_MAP_T2_L2", "iSCSI_MAP_T1_L9",
                                        "iSCSI_MAP_T7_L3"}));
    EXPECT_EQ(sectionsOf(kAcls), std::vector<std::string>{"iSCSI_ACL_T1_iqn.2026-01.test:host1"});
    EXPECT_EQ(valueOf(kAcls, "iSCSI_ACL_T1_iqn.2026-01.test:host1", "authority"), "3");
    // Pair lines are a tab, the key, "=", the value.
    EXPECT_NE(readFile(kMappings).find("\n\tlun=3\n"), std::string::npos) << readFile(kMappings);
    // One auth value is stored as two keys. CHAP is authen=yes with mutual=no, and the loader has
    // to join them again.
    EXPECT_EQ(valueOf(kTargets, "iSCSI_T2", "authen"), "yes");
    EXPECT_EQ(valueOf(kTargets, "iSCSI_T2", "mutual"), "no");
    EXPECT_EQ(valueOf(kTargets, "iSCSI_T2", "bkp_obj"), "1");
    EXPECT_EQ(valueOf(kLuns, "iSCSI_L1", "bytes"), "9223372036854775813");

    {
        SCOPED_TRACE("exactly 0x7000: backup objects left out, every mapping kept");
        Loaded all(ZELK_ISCSI_LOAD_ALL);
        ASSERT_EQ(all.rc, 0);
        EXPECT_EQ(all.tids(), (std::vector<int>{1, 3}));
        EXPECT_EQ(all.lids(), (std::vector<int>{1, 3}));
        // Target 2 and LUN 2 are backup objects and were left out, so their mapping stays but
        // finds neither end. The mapping to LUN 9 finds its target alone, and the one from target
        // 7 its LUN alone.
        EXPECT_EQ(all.links(), (std::vector<Loaded::Link>{{1, 1, 0, true, true},
                                                          {2, 2, 1, false, false},
                                                          {1, 9, 2, true, false},
                                                          {7, 3, 3, false, true}}));
        const ISCSI_TARGET &t1 = *all.targets()[0];
        EXPECT_STREQ(t1.szName, "alpha");
        EXPECT_STREQ(t1.szIqn, "iqn.2026-01.test:alpha");
        EXPECT_EQ(t1.auth, ZELK_ISCSI_AUTH_MUTUAL);
        EXPECT_STREQ(t1.szUsername, "chapuser");
        EXPECT_STREQ(t1.szPassword, kSecret);
        EXPECT_STREQ(t1.szMutualUsername, "mutualuser");
        EXPECT_STREQ(t1.szMutualPassword, kMutualSecret);
        // target() leaves isEnabledLoaded at 0, so the 1 here comes from the load.
        EXPECT_EQ(std::tie(t1.isEnabled, t1.isEnabledLoaded, t1.hdrChksum, t1.dataChksum),
                  std::make_tuple(1, 1, 1, 0));
        EXPECT_EQ(std::tie(t1.recvSegBytes, t1.sendSegBytes, t1.maxSessions, t1.bkpObj),
                  std::make_tuple(262144, 65536, 4, 0));
        // Index 1 is target 3, because target 2 isn't in this list.
        const ISCSI_TARGET &t3 = *all.targets()[1];
        EXPECT_EQ(std::tie(t3.auth, t3.isEnabled), std::make_tuple(ZELK_ISCSI_AUTH_NONE, 0));
        EXPECT_STREQ(t3.szPassword, "");
        const ISCSI_LUN &l1 = *all.luns()[0];
        EXPECT_STREQ(l1.szName, "lun-one");
        EXPECT_STREQ(l1.szRootPath, "/volume1/.iscsi/lun1.img");
        EXPECT_EQ(l1.ullBytes, 0x8000000000000005ull);
        EXPECT_EQ(std::tie(l1.kind, l1.preAlloc, l1.vaaiSupport, l1.bkpObj),
                  std::make_tuple(ZELK_ISCSI_LUN_FILE, 1, 1, 0));
        EXPECT_EQ(all.luns()[1]->kind, ZELK_ISCSI_LUN_BLOCK);  // the empty path
        // Compares addresses: a mapping points to the very record in the list, not to a copy of
        // it.
        EXPECT_EQ(all.mappings()[0]->pTarget, &t1);
        EXPECT_EQ(all.mappings()[0]->pLun, &l1);
    }
    {
        SCOPED_TRACE("0x7200: only what mappings link");
        // LUNs and targets go first, by the mappings still in the list; then
        // the mappings that lack one end. LUN 3 stays for the mapping of the
        // missing target 7.
        Loaded mapped(ZELK_ISCSI_LOAD_ALL | ZELK_ISCSI_MAPPED_ONLY);
        ASSERT_EQ(mapped.rc, 0);
        // Target 3 goes because no mapping names it. Target 2 and LUN 2 are present although they
        // are backup objects, since the flags are no longer exactly 0x7000.
        EXPECT_EQ(mapped.tids(), (std::vector<int>{1, 2}));
        EXPECT_EQ(mapped.lids(), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(mapped.links(), (std::vector<Loaded::Link>{{1, 1, 0, true, true},
                                                             {2, 2, 1, true, true}}));
        EXPECT_EQ(mapped.luns()[1]->kind, ZELK_ISCSI_LUN_BLOCK);
    }
    // The result is a number of matches, as the 2 in FilterCriteria shows. Target 2 is a backup
    // object and still counts, and the comparison respects case.
    EXPECT_EQ(ZELKIscsiIsTargetNameExist("beta"), 1);
    EXPECT_EQ(ZELKIscsiIsTargetNameExist("Beta"), 0);
}

TEST(IscsiConf, FilterCriteria)
{
    addSampleConfiguration();
    // Has the name and the IQN of target 1 under another id, so a filter on either text must
    // return both targets, 1 and 4.
    ISCSI_TARGET again = target(4, "alpha");
    ASSERT_EQ(ZELKIscsiConfTargetAdd(&again), 0);
    // Used with tidCount 2 to select targets 1 and 3. With tidCount 0 the same flag restricts
    // nothing and targets 1 to 4 all load.
    const int32_t tids13[] = {1, 3};
    const int32_t lids2[] = {2};
    // The flags choose both what is loaded and which filter fields count: 0x1000 loads targets,
    // 0x2000 LUNs, 0x4000 mappings, and the low bits switch on single criteria. What isn't asked
    // for must come back empty. LUN criteria don't combine evenly: lid 1 with the name of LUN 3
    // matches nothing, since both must hold, while an id in the list passes even if the name
    // differs.
    struct Case {
        const char *name;
        ISCSI_CONF_FILTER filter;
        std::vector<int> tids;
        std::vector<int> lids;
        std::vector<Loaded::Link> links;
    } cases[] = {
        {"tid", {.flags = 0x1000 | 0x1, .tid = 3}, {3}, {}, {}},
        {"tid wins over the tid list", {.flags = 0x1000 | 0x1 | 0x100, .tid = 2, .pTids = tids13, .tidCount = 2}, {2}, {}, {}},
        {"tid list", {.flags = 0x1000 | 0x100, .pTids = tids13, .tidCount = 2}, {1, 3}, {}, {}},
        {"empty tid list", {.flags = 0x1000 | 0x100, .pTids = tids13, .tidCount = 0}, {1, 2, 3, 4}, {}, {}},
        {"name", {.flags = 0x1000 | 0x4, .szTargetName = "alpha"}, {1, 4}, {}, {}},
        {"name and iqn", {.flags = 0x1000 | 0x4 | 0x8, .szTargetName = "alpha", .szIqn = "iqn.2026-01.test:alpha"}, {1, 4}, {}, {}},
        {"iqn is case-sensitive", {.flags = 0x1000 | 0x8, .szIqn = "IQN.2026-01.test:alpha"}, {}, {}, {}},
        {"bkp_obj only with exactly 0x7000", {.flags = 0x3000}, {1, 2, 3, 4}, {1, 2, 3}, {}},
        {"rootpath", {.flags = 0x2000 | 0x2, .szRootPath = "/dev/vg1/iscsi_2"}, {}, {2}, {}},
        {"LUN name", {.flags = 0x2000 | 0x10, .szLunName = "lun-three"}, {}, {3}, {}},
        {"lid needs the name too", {.flags = 0x2000 | 0x10 | 0x20, .lid = 1, .szLunName = "lun-three"}, {}, {}, {}},
        {"listed lid passes whatever the name", {.flags = 0x2000 | 0x10 | 0x80, .szLunName = "lun-three", .pLids = lids2, .lidCount = 1}, {}, {2}, {}},
        {"lid wins over the lid list", {.flags = 0x2000 | 0x20 | 0x80, .lid = 3, .pLids = lids2, .lidCount = 1}, {}, {3}, {}},
        {"mapping tid", {.flags = 0x4000 | 0x1, .tid = 1}, {}, {}, {{1, 1, 0, false, false}, {1, 9, 2, false, false}}},
        {"mapping lid and lun", {.flags = 0x4000 | 0x20 | 0x40, .lid = 3, .lun = 3}, {}, {}, {{7, 3, 3, false, false}}},
        {"mapping lun", {.flags = 0x4000 | 0x40, .lun = 4}, {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Loaded got(c.filter);
        ASSERT_EQ(got.rc, 0);
        EXPECT_EQ(got.tids(), c.tids);
        EXPECT_EQ(got.lids(), c.lids);
        // The mapping cases load neither targets nor LUNs, so both flags are false even where the
        // records exist in the files.
        EXPECT_EQ(got.links(), c.links);
    }
    EXPECT_EQ(ZELKIscsiIsTargetNameExist("alpha"), 2);
    ISCSI_CONF conf{};
    // Asks for a match by name but gives no name. That is refused as a bad parameter instead of
    // being taken as no restriction.
    const ISCSI_CONF_FILTER noName{.flags = 0x1000 | 0x4};
    EXPECT_EQ(ZELKIscsiConfGet(&noName, &conf), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    // conf began zeroed, so the head pointing to itself shows that the refused call still set up
    // an empty list. A walk that starts from a null link would crash.
    EXPECT_EQ(conf.targetList.next, &conf.targetList);
    EXPECT_EQ(ZELKIscsiConfGet(nullptr, &conf), -1);
    EXPECT_EQ(ZELKIscsiIsTargetNameExist(nullptr), -1);
}

TEST(IscsiConf, UpdatesASectionInPlace)
{
    // The file holds what an update must preserve: a comment line, a key the library doesn't write
    // (owner), and a section after the one being changed. iSCSI_L5 has a header and no pairs.
    writeFile(kLuns, "# LUNs\n[iSCSI_L4]\n\tlid=4\n\tname=old\n\towner=admin\n\tbytes=5\n"
                     "[iSCSI_L5]\n[iSCSI_L6]\n\tlid=6\n");
    ISCSI_LUN l4 = lun(4, "new", "/dev/vg1/iscsi_4", 77);
    // Existing keys take the new values, bytes going from 5 to 77, the missing rootpath is added,
    // and owner stays.
    ASSERT_EQ(ZELKIscsiConfLUNAdd(&l4), 0);
    EXPECT_EQ(valueOf(kLuns, "iSCSI_L4", "owner"), "admin");
    EXPECT_EQ(valueOf(kLuns, "iSCSI_L4", "name"), "new");
    EXPECT_EQ(valueOf(kLuns, "iSCSI_L4", "bytes"), "77");
    EXPECT_EQ(valueOf(kLuns, "iSCSI_L4", "rootpath"), "/dev/vg1/iscsi_4");
    // A header without pairs is written once, with its pairs under it.
    ISCSI_LUN l5 = lun(5, "five", "/dev/vg1/iscsi_5");
    ASSERT_EQ(ZELKIscsiConfLUNAdd(&l5), 0);
    // The second add meets a section that now has pairs, the other path through the update. It
    // must not write a second header either.
    ASSERT_EQ(ZELKIscsiConfLUNAdd(&l5), 0);
    EXPECT_EQ(sectionsOf(kLuns), (std::vector<std::string>{"iSCSI_L4", "iSCSI_L5", "iSCSI_L6"}));
    EXPECT_EQ(valueOf(kLuns, "iSCSI_L5", "name"), "five");
    // The pairs of iSCSI_L5 have to go in before this header; written after it they would belong
    // to iSCSI_L6.
    EXPECT_EQ(valueOf(kLuns, "iSCSI_L6", "lid"), "6");
    const std::string text = readFile(kLuns);
    // Counted in the raw text, because valueOf() returns a single value and wouldn't reveal a
    // duplicated line.
    EXPECT_EQ(occurrences(text, "# LUNs\n"), 1u) << text;
    EXPECT_EQ(occurrences(text, "owner="), 1u) << text;
}

TEST(IscsiConf, MappingAndAccessListRanges)
{
    makeDir("/usr/zelk/etc");
    // The cases sit on both sides of the limits: tid 1 to 256, lid 1 to 1024, lun 0 to 255. Zero
    // is a valid lun but not a valid id.
    struct Case {
        int tid, lid, lun;
        bool ok;
    } mappings[] = {
        {1, 1, 0, true},     {256, 1024, 255, true}, {257, 1, 0, false}, {1, 1025, 0, false},
        {1, 1, 256, false},  {0, 1, 0, false},       {1, 0, 0, false},   {1, 1, -1, false},
    };
    for (const Case &c : mappings) {
        SCOPED_TRACE(testing::Message() << c.tid << "/" << c.lid << "/" << c.lun);
        // Clears the code, so that a bad-parameter code left by an earlier case can't satisfy the
        // check below.
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKIscsiConfMappingAdd(c.tid, c.lid, c.lun), c.ok ? 0 : -1);
        if (!c.ok) {
            EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
        }
    }
    // The refused mappings left no section behind.
    EXPECT_EQ(sectionsOf(kMappings),
              (std::vector<std::string>{"iSCSI_MAP_T1_L1", "iSCSI_MAP_T256_L1024"}));
    EXPECT_EQ(valueOf(kMappings, "iSCSI_MAP_T256_L1024", "lun"), "255");
    // Authority runs from 0 to 3, and 0 is a value that gets stored, not a request to remove the
    // entry. The tid has the same range as in mappings.
    struct AclCase {
        int tid, authority;
        bool ok;
    } acls[] = {{256, 3, true}, {1, 0, true}, {257, 3, false}, {0, 1, false}, {1, 4, false},
                {1, -1, false}};
    for (const AclCase &c : acls) {
        SCOPED_TRACE(testing::Message() << "acl " << c.tid << "/" << c.authority);
        EXPECT_EQ(ZELKIscsiConfACLAdd(c.tid, "iqn.2026-01.test:h", c.authority), c.ok ? 0 : -1);
    }
    EXPECT_EQ(sectionsOf(kAcls), (std::vector<std::string>{"iSCSI_ACL_T256_iqn.2026-01.test:h",
                                                           "iSCSI_ACL_T1_iqn.2026-01.test:h"}));
    // An id out of range is an error for the removal too, while an entry that is merely absent is
    // not.
    EXPECT_EQ(ZELKIscsiConfACLRemove(257, "iqn.2026-01.test:h"), -1);
    EXPECT_EQ(ZELKIscsiConfACLRemove(256, "iqn.2026-01.test:h"), 0);
    EXPECT_EQ(ZELKIscsiConfACLRemove(256, "iqn.2026-01.test:h"), 0);  // nothing left to remove
    EXPECT_EQ(sectionsOf(kAcls), std::vector<std::string>{"iSCSI_ACL_T1_iqn.2026-01.test:h"});
}

TEST(IscsiConf, RemovingATargetRemovesOnlyItsOwnAccessLists)
{
    makeDir("/usr/zelk/etc");
    // iSCSI_ACL_T1 is also the beginning of iSCSI_ACL_T12, so a sweep that compared prefixes
    // without the "_" after the id would delete the lists of target 12 as well.
    for (int tid : {1, 12}) {
        ISCSI_TARGET t = target(tid, ("t" + std::to_string(tid)).c_str());
        ASSERT_EQ(ZELKIscsiConfTargetAdd(&t), 0);
    }
    // The two lists of target 1 are separated by one of target 12, so the sweep has to go on past
    // a section it keeps. Target 2 has an access list without having a target section.
    ASSERT_EQ(ZELKIscsiConfACLAdd(1, "iqn.a", 1), 0);
    ASSERT_EQ(ZELKIscsiConfACLAdd(12, "iqn.c", 2), 0);
    ASSERT_EQ(ZELKIscsiConfACLAdd(1, "iqn.b", 3), 0);
    ASSERT_EQ(ZELKIscsiConfACLAdd(2, "iqn.d", 0), 0);
    // The tid alone identifies what to remove; the rest of the record stays zero.
    ISCSI_TARGET one{};
    one.tid = 1;
    EXPECT_EQ(ZELKIscsiConfTargetRemove(&one), 0);
    EXPECT_EQ(sectionsOf(kTargets), std::vector<std::string>{"iSCSI_T12"});
    EXPECT_EQ(sectionsOf(kAcls),
              (std::vector<std::string>{"iSCSI_ACL_T12_iqn.c", "iSCSI_ACL_T2_iqn.d"}));
    EXPECT_EQ(valueOf(kAcls, "iSCSI_ACL_T12_iqn.c", "authority"), "2");
    EXPECT_EQ(ZELKIscsiConfTargetRemove(&one), 0);  // nothing left: still success

    // A section the sweep cannot read fails the removal, though the target's
    // own section is gone by then.
    const std::string acls = readFile(kAcls);
    // The name "stray" doesn't have the form of an access list section, so no tid can be read from
    // it.
    writeFile(kAcls, acls + "[stray]\n\tauthority=1\n");
    SyslogCapture log;
    ISCSI_TARGET twelve{};
    twelve.tid = 12;
    EXPECT_EQ(ZELKIscsiConfTargetRemove(&twelve), -1);
    EXPECT_TRUE(ylib_testing::logLineHas(log, {"Failed to get tid and InitiatorIQN form stray"}));
    EXPECT_EQ(sectionsOf(kTargets), std::vector<std::string>{});

    ISCSI_LUN missing = lun(3, "x", "/dev/x");
    EXPECT_EQ(ZELKIscsiConfLUNRemove(&missing), 0);  // no LUN file at all
    // The removal succeeded without creating the file.
    EXPECT_FALSE(targetExists(kLuns));
}

TEST(IscsiConf, CraftedFilesLoadOrFailWhole)
{
    // Leaves out max_sessions, which then loads as 1. It gives mutual credentials together with
    // mutual=NO, so the target loads as plain CHAP and its mutual secret stays empty. The pairs
    // have no leading tab, which the reader accepts.
    const std::string goodTarget = "[iSCSI_T5]\ntid=5\nname=t5\niqn=iqn.x\nenabled=YES\n"
                                   "authen=Yes\nusername=u\npassword=p\nmutual=NO\n"
                                   "mutual_username=mu\nmutual_password=mp\nhdr_chksum=no\n"
                                   "data_chksum=yes\nsend_seg_bytes=8192\nrecv_seg_bytes=4096\n";
    const std::string goodLun = "[iSCSI_L2]\nlid=2\nname=l2\nrootpath=/dev/sdb\nbytes=10\n"
                                "pre_alloc=no\n";
    struct Case {
        const char *name;
        std::string targets;
        std::string luns;
        const char *logged;  // nullptr: loads
    } cases[] = {
        {"no max_sessions, yes and no in any case", goodTarget, goodLun, nullptr},
        {"rootpath under neither /dev nor /volume", goodTarget,
         goodLun + "[iSCSI_L3]\nlid=3\nname=l3\nrootpath=/mnt/lun3\nbytes=1\npre_alloc=no\n",
         "unknown device type: [/mnt/lun3]"},
        {"required key missing", "[iSCSI_T6]\ntid=6\nname=t6\n", goodLun,
         "Failed to get iqn in /usr/zelk/etc/iscsi_target.conf"},
        {"section without pairs", goodTarget + "[iSCSI_T7]\n", goodLun,
         "Failed to get section 'iSCSI_T7' of /usr/zelk/etc/iscsi_target.conf"},
        {"name longer than its field", goodTarget, "[iSCSI_L4]\nlid=4\nname=" + std::string(256, 'n') +
         "\nrootpath=/dev/sdc\nbytes=1\npre_alloc=no\n", "name of section 'iSCSI_L4'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are rewritten for each case, so nothing carries over from the one before.
        writeFile(kTargets, c.targets, 0600);
        writeFile(kLuns, c.luns);
        // A fresh capture for each case, so a line logged earlier can't satisfy the search below.
        SyslogCapture log;
        Loaded got(ZELK_ISCSI_LOAD_ALL);
        if (c.logged == nullptr) {
            ASSERT_EQ(got.rc, 0);
            ASSERT_EQ(got.tids(), std::vector<int>{5});
            const ISCSI_TARGET &t = *got.targets()[0];
            EXPECT_EQ(std::tie(t.maxSessions, t.isEnabled, t.auth, t.hdrChksum, t.dataChksum),
                      std::make_tuple(1, 1, ZELK_ISCSI_AUTH_CHAP, 0, 1));
            EXPECT_STREQ(t.szPassword, "p");
            EXPECT_STREQ(t.szMutualPassword, "");
            EXPECT_EQ(got.lids(), std::vector<int>{2});
            continue;
        }
        EXPECT_EQ(got.rc, -1);
        EXPECT_TRUE(ylib_testing::logLineHas(log, {c.logged}));
        // One bad section discards the whole load. In the /mnt/lun3 case target 5 and LUN 2 are
        // valid, yet the counts are 0 and the lists empty.
        EXPECT_EQ(got.conf.targetCount + got.conf.lunCount + got.conf.mappingCount, 0);
        EXPECT_EQ(got.conf.targetList.next, &got.conf.targetList);
        EXPECT_EQ(got.conf.lunList.next, &got.conf.lunList);
    }
}

TEST(IscsiConf, AnAddFailsAfterTenSecondsWhileAnotherProcessHoldsTheLock)
{
    makeDir("/usr/zelk/etc");
    // The lock is taken in a separate process, so the add below meets a holder other than itself.
    // It is allocated and not deleted, because a lock object local to the lambda would be
    // destroyed on return.
    ylib_testing::Holder holder([] {
        // Held by this process until it is killed.
        auto *lock = new zelk::iscsi::ActionLock;
        return lock->Take(zelk::iscsi::kLockTarget, 1);
    });
    // Without a held lock the add would simply succeed and the rest would say nothing about
    // waiting.
    ASSERT_TRUE(holder.held());

    SyslogCapture log;
    const ISCSI_TARGET t = target(1, "alpha", ZELK_ISCSI_AUTH_CHAP);
    // Forgets earlier waits, so the total below belongs to this add.
    ylib_testing::clearTrace();
    int rc = 0;
    {
        // The held semaphore refuses the try at once instead of after the
        // limit; the trace keeps the limit the add gave it.
        ylib_testing::TimedWaitsSkipped noWait;
        rc = ZELKIscsiConfTargetAdd(&t);
    }
    // Read before the holder is killed, since later calls could replace the code.
    const int code = YLIBCErrorGetCode();
    holder.kill();
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(code, zelk::iscsi::kLockBusyCode);
    // The whole time limit was given to the wait.
    EXPECT_GE(ylib_testing::tracedTimedWaits().totalUs, 9'500'000u);
    EXPECT_TRUE(ylib_testing::logLineHas(log, {"failed to lock iscsi target, zelkerr=[0x"}));
    // The add gave up before it created the target file.
    EXPECT_FALSE(targetExists(kTargets));
    // The holder's death released the lock.
    EXPECT_EQ(ZELKIscsiConfTargetAdd(&t), 0);
    EXPECT_EQ(sectionsOf(kTargets), std::vector<std::string>{"iSCSI_T1"});
}

TEST(IscsiConf, TargetFileWithItsSecretsIsForRootAlone)
{
    makeDir("/usr/zelk/etc");
    ::umask(0);
    // With the umask at 0 the modes are just what the library asks for. Under 022 a file created
    // with 0666 would also end up 0644 and hide a mode that is too wide.
    addSampleConfiguration();
    EXPECT_EQ(targetModeOf(kTargets), 0600u);
    for (const std::string &f : {kLuns, kMappings, kAcls})
        EXPECT_EQ(targetModeOf(f), 0644u) << f;
    ISCSI_TARGET t1 = target(1, "alpha-renamed");
    // An update of an existing section must keep the narrow mode, not fall back to that of the
    // other files.
    ASSERT_EQ(ZELKIscsiConfTargetAdd(&t1), 0);  // rewritten in place
    EXPECT_EQ(targetModeOf(kTargets), 0600u);
    EXPECT_EQ(valueOf(kTargets, "iSCSI_T1", "name"), "alpha-renamed");

    // A file left readable by an older writer is narrowed by the next edit.
    for (bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "remove" : "add");
        ASSERT_EQ(::chmod(kTargets.c_str(), 0644), 0);
        ISCSI_TARGET t9 = target(9, "nine");
        EXPECT_EQ(remove ? ZELKIscsiConfTargetRemove(&t9) : ZELKIscsiConfTargetAdd(&t9), 0);
        EXPECT_EQ(targetModeOf(kTargets), 0600u);
    }
    ::umask(022);
}

TEST(IscsiConf, RefusesTextThatWouldChangeAFilesStructure)
{
    makeDir("/usr/zelk/etc");
    ISCSI_TARGET longName = target(1, "x");
    // Fills the field to its last byte, leaving no room for a NUL. The add has to look for the end
    // within the field's size instead of reading on.
    std::memset(longName.szName, 'n', sizeof longName.szName);  // no end inside the field
    // Each case spoils one field of a target that is otherwise acceptable, so the refusal comes
    // from that field. A name of "a\n[iSCSI_T2]", written as it stands, would open a section for
    // another target.
    struct TargetCase {
        const char *name;
        ISCSI_TARGET t;
    } targets[] = {
        {"name with LF", target(1, "a\n[iSCSI_T2]")},
        {"iqn with CR", [] { auto t = target(1, "a"); copyText(t.szIqn, 256, "iqn\r"); return t; }()},
        {"secret with LF", [] { auto t = target(1, "a", 1); copyText(t.szPassword, 64, "p\nx=y"); return t; }()},
        {"mutual secret with LF", [] { auto t = target(1, "a", 2); copyText(t.szMutualPassword, 64, "\n"); return t; }()},
        {"unterminated name", longName},
        // The reader trims outer blanks and one pair of enclosing quotes: a
        // secret it would change is refused rather than stored.
        {"secret with a leading blank", [] { auto t = target(1, "a", 1); copyText(t.szPassword, 64, " p"); return t; }()},
        {"secret with a trailing tab", [] { auto t = target(1, "a", 1); copyText(t.szPassword, 64, "p\t"); return t; }()},
        {"quoted secret", [] { auto t = target(1, "a", 1); copyText(t.szPassword, 64, "\"p\""); return t; }()},
        {"mutual secret with a trailing blank", [] { auto t = target(1, "a", 2); copyText(t.szMutualPassword, 64, "p "); return t; }()},
        {"quoted mutual secret", [] { auto t = target(1, "a", 2); copyText(t.szMutualPassword, 64, "\"\""); return t; }()},
    };
    for (const TargetCase &c : targets) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZELKIscsiConfTargetAdd(&c.t), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    }
    // A root path that is neither a device nor under a volume would make
    // every later load of the LUN file fail.
    const ISCSI_LUN luns[] = {lun(1, "a\nb", "/dev/x"), lun(1, "a", "/volume1/a\n[b]"),
                              lun(1, "a", "/tmp/lun.img"), lun(1, "a", "volume1/lun.img"),
                              lun(1, "a", " /volume1/lun.img")};
    for (const ISCSI_LUN &l : luns) {
        SCOPED_TRACE(testing::Message() << "LUN [" << l.szName << "] [" << l.szRootPath << "]");
        EXPECT_EQ(ZELKIscsiConfLUNAdd(&l), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    }
    // The IQN becomes part of a section name in brackets, so "]" or a line end would close the
    // header early. Blanks and an empty IQN are refused too, and the removal applies the same rule
    // as the add.
    for (const char *iqn : {"", "iqn.a b", "iqn.a\tb", "iqn.a]", "iqn.a\n", " iqn.a"}) {
        SCOPED_TRACE(testing::Message() << "IQN [" << iqn << "]");
        EXPECT_EQ(ZELKIscsiConfACLAdd(1, iqn, 1), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
        EXPECT_EQ(ZELKIscsiConfACLRemove(1, iqn), -1);
    }
    EXPECT_EQ(ZELKIscsiConfACLAdd(1, nullptr, 1), -1);
    EXPECT_EQ(ZELKIscsiConfTargetAdd(nullptr), -1);
    EXPECT_EQ(ZELKIscsiConfLUNAdd(nullptr), -1);
    // Refused calls must not leave even an empty file.
    for (const std::string &f : {kTargets, kLuns, kMappings, kAcls})
        EXPECT_FALSE(targetExists(f)) << f;
}

TEST(IscsiConf, SecretsWithInnerBlanksAndQuotesReadBackUnchanged)
{
    makeDir("/usr/zelk/etc");
    // These resemble the refused secrets, but the reader leaves them alone: the blanks are inside,
    // and no quotes enclose the whole value. A lone opening quote, or a quoted part after other
    // text, is not an enclosing pair.
    const char *secrets[][2] = {{"pass word", "a\"b\""}, {"\"open", "close\""}, {"p\"q\"r", "x y"}};
    int tid = 0;
    for (const auto &pair : secrets) {
        ++tid;
        ISCSI_TARGET t = target(tid, ("s" + std::to_string(tid)).c_str(), ZELK_ISCSI_AUTH_MUTUAL);
        copyText(t.szPassword, sizeof t.szPassword, pair[0]);
        copyText(t.szMutualPassword, sizeof t.szMutualPassword, pair[1]);
        ASSERT_EQ(ZELKIscsiConfTargetAdd(&t), 0) << pair[0];
    }
    Loaded all(ZELK_ISCSI_LOAD_TARGET);
    ASSERT_EQ(all.rc, 0);
    // Stops the test on a wrong count, as the loop below indexes the list by position. Secret pair
    // i belongs to tid i + 1, the order of adding.
    ASSERT_EQ(all.targets().size(), std::size(secrets));
    for (std::size_t i = 0; i < std::size(secrets); ++i) {
        EXPECT_STREQ(all.targets()[i]->szPassword, secrets[i][0]);
        EXPECT_STREQ(all.targets()[i]->szMutualPassword, secrets[i][1]);
    }
}

TEST(IscsiConf, SecretsAppearInNoLogLine)
{
    // Capturing starts before the first add, so the lines from storing, loading, refusing and
    // removing are all searched at the end.
    SyslogCapture log;
    addSampleConfiguration();
    ISCSI_TARGET bad = target(1, "a\nb", ZELK_ISCSI_AUTH_MUTUAL);
    EXPECT_EQ(ZELKIscsiConfTargetAdd(&bad), -1);
    // Serves to name tid 8 for the removal below; the section itself is written as text, since its
    // secret can't be held in the record.
    ISCSI_TARGET tooLong = target(8, "long", ZELK_ISCSI_AUTH_CHAP);
    {
        Loaded all(ZELK_ISCSI_LOAD_ALL);
        EXPECT_EQ(all.rc, 0);
    }
    // A stored secret that no longer fits its field, and a broken section
    // beside it: the loader fails and says why, naming no secret.
    std::string text = readFile(kTargets);
    // The stored value begins with the known secret and has 64 more characters, so it can't fit,
    // and a log line quoting even its start would be caught.
    text += "[iSCSI_T8]\ntid=8\nname=long\niqn=x\nenabled=yes\nauthen=yes\nusername=u\n"
            "password=" + std::string(kSecret) + std::string(64, 'x') + "\nmutual=no\n"
            "mutual_username=\nmutual_password=\nhdr_chksum=no\ndata_chksum=no\n"
            "send_seg_bytes=1\nrecv_seg_bytes=1\n";
    writeFile(kTargets, text, 0600);
    {
        Loaded all(ZELK_ISCSI_LOAD_ALL);
        EXPECT_EQ(all.rc, -1);
    }
    EXPECT_TRUE(ylib_testing::logLineHas(log, {"Failed to create target structure, tid:8"}));
    // Removal goes by the section name and works although the file can't be loaded in this state.
    ASSERT_EQ(ZELKIscsiConfTargetRemove(&tooLong), 0);
    EXPECT_TRUE(ylib_testing::logLineHas(log, {"Bad parameters"}));
    // Checks the lines of the successful calls too, not just those about the failures.
    for (const std::string &line : log.lines()) {
        EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
        EXPECT_EQ(line.find(kMutualSecret), std::string::npos) << line;
    }
}

}  // namespace
