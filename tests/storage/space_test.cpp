/*
 * Checks how a linked list of space records is filtered, searched, split and freed. The fixture
 * builds one mixed list, and its tests run tables of filters over it: one table compares which
 * paths are selected, the other reads the system log to learn in which order the criteria are
 * tested. The last test builds its own list and takes it through push, split, search, filter and
 * free, each step working on what the step before left. List order matters throughout, as expected
 * paths are compared in the order of pushing. Records belong to the list once pushed, so raw
 * pointers to them hold only until the list or a filter frees them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <syslog.h>
#include <vector>

#include "testing/support/fixtures/space_records.h"
#include "testing/support/root/fixture.h"
#include "ylib_error.h"
#include "zelk_space.h"

namespace {

using namespace ylib_testing;

// One space of each kind: a volume on an md array, a storage pool with a
// volume and an iSCSI LUN on it (sharing the pool's group copy), an SSD
// cache, unused disk space, a volume on a plain disk partition and one of a
// device kind the device-path test does not know.
class SpaceFilterTest : public ::testing::Test {
protected:
    // The order of the pushes is the order in which the tables below list their expected paths, so
    // a record moved or inserted here changes them too.
    void SetUp() override
    {
        // The pool, its volume and its LUN all name this array. That is why RAID path "/dev/md3"
        // selects three records, and so does "/dev/sdd5": its disk sdd is the one of member
        // "/dev/sdd3".
        const ylib_testing::ArraySpec md3 {"/dev/md3", {"/dev/sdc3", "/dev/sdd3"}};
        push({.path = "/dev/md2", .reference = "/volume1",
              .arrays = {{"/dev/md2", {"/dev/sda3", "/dev/sdb3"}}}});
        SPACE_INFO *pool = push({.path = "/dev/vg1", .reference = "/dev/vg1",
                                 .type = ZELK_SPACE_TYPE_POOL, .devKind = ZELK_SPACE_DEV_VG_PART3,
                                 .state = ZELK_SPACE_STATE_RESYNC, .arrays = {md3}});
        // The pool gets a group copy of its own, with the same path and UUID as the one its volume
        // and LUN share, so a volume-group criterion selects all three.
        pool->pVG = makeVolumeGroup("/dev/vg1", "vg1-uuid");
        SPACE_INFO *lv = push({.path = "/dev/vg1/volume_2", .reference = "/volume2",
                               .poolPath = "/dev/vg1", .devKind = ZELK_SPACE_DEV_VG_PART3,
                               .state = ZELK_SPACE_STATE_RESYNC, .arrays = {md3}});
        SPACE_INFO *lun = push({.path = "/dev/vg1/iscsi_0", .reference = "iSCSI_L0",
                                .poolPath = "/dev/vg1", .type = ZELK_SPACE_TYPE_ISCSI,
                                .devKind = ZELK_SPACE_DEV_VG_PART3, .arrays = {md3}});
        lv->pVG = lun->pVG = makeVolumeGroup("/dev/vg1", "vg1-uuid");
        // The count must equal the number of records that point to this copy. TearDown frees the
        // volume and the LUN one after the other, and each drops one hold; with a lower count the
        // second would reach a group already freed.
        lv->pVG->refCount = 2;
        push({.path = "/dev/md4", .reference = "cache-1", .type = ZELK_SPACE_TYPE_SSD_CACHE,
              .arrays = {{"/dev/md4", {"/dev/sde3"}}}});
        push({.path = "/dev/sdf5", .reference = "/dev/sdf5", .type = ZELK_SPACE_TYPE_UNUSED,
              .devKind = ZELK_SPACE_DEV_DISK});
        push({.path = "/dev/sdg3", .reference = "/volume3", .devKind = ZELK_SPACE_DEV_DISK});
        push({.path = "/dev/sdh1", .reference = "/volumeUSB1", .devKind = 0});
    }
    // Frees the records of the whole list, so a test must not free one that is still linked.
    void TearDown() override { ZELKSpaceInfoListFree(head_); }

    // Hands the record over to the list and returns a plain pointer, through which SetUp can still
    // attach a group. The check is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    SPACE_INFO *push(const ylib_testing::SpaceSpec &spec)
    {
        SpacePtr space = makeSpace(spec);
        EXPECT_EQ(ZELKSpaceInfoPush(&head_, space.get()), 0);
        return space.release();
    }

    // Walks the list from its head and keeps the paths of the records for which the match gives
    // exactly 1; an error result would count as no match.
    std::vector<std::string> matching(const SPACE_FILTER &filter) const
    {
        std::vector<std::string> paths;
        for (const SPACE_INFO *s = head_; s != nullptr; s = s->next) {
            if (SpaceFilterMatch(&filter, s) == 1)
                paths.emplace_back(s->szPath);
        }
        return paths;
    }

    // Null is the empty list; the first push makes it point to the first record.
    SPACE_INFO *head_ = nullptr;
};

TEST_F(SpaceFilterTest, EachCriterionSelectsItsSpaces)
{
    // A filter holds pointers to its numbers, and a null pointer means that the criterion is not
    // given. These locals must therefore outlive the table. The mask 3 joins bit 1 (volumes) and
    // bit 2 (LUNs), so the pool's 4 falls outside it.
    const int pools = ZELK_SPACE_TYPE_POOL, volumesAndLuns = 3, resync = ZELK_SPACE_STATE_RESYNC;
    const int volumes = ZELK_SPACE_TYPE_VOLUME;
    struct Case {
        const char *what;
        SPACE_FILTER filter;
        // Compared as a whole, so a missing path, an extra one or another order fails the case.
        std::vector<std::string> want;
    } cases[] = {
        {"no criterion: every space", {},
         {"/dev/md2", "/dev/vg1", "/dev/vg1/volume_2", "/dev/vg1/iscsi_0", "/dev/md4",
          "/dev/sdf5", "/dev/sdg3", "/dev/sdh1"}},
        {"type mask 4: the pool alone", {.pTypeMask = &pools}, {"/dev/vg1"}},
        {"type mask 3: volumes and LUNs",
         {.pTypeMask = &volumesAndLuns},
         {"/dev/md2", "/dev/vg1/volume_2", "/dev/vg1/iscsi_0", "/dev/sdg3", "/dev/sdh1"}},
        {"reference of a volume of the pool", {.szReference = "/volume2"}, {"/dev/vg1/volume_2"}},
        {"reference of a LUN", {.szReference = "iSCSI_L0"}, {"/dev/vg1/iscsi_0"}},
        {"reference of an SSD cache", {.szReference = "cache-1"}, {"/dev/md4"}},
        {"a pool never matches the reference it carries", {.szReference = "/dev/vg1"}, {}},
        {"unused space never matches a reference", {.szReference = "/dev/sdf5"}, {}},
        {"space path", {.szPath = "/dev/vg1"}, {"/dev/vg1"}},
        {"pool path: the pool's logical volumes, not the pool",
         {.szPoolPath = "/dev/vg1"},
         {"/dev/vg1/volume_2", "/dev/vg1/iscsi_0"}},
        {"pool path of a space of its own selects nothing", {.szPoolPath = "/dev/md2"}, {}},
        {"pool path and type mask 1", {.szPoolPath = "/dev/vg1", .pTypeMask = &volumes},
         {"/dev/vg1/volume_2"}},
        {"RAID path", {.szRaidPath = "/dev/md3"},
         {"/dev/vg1", "/dev/vg1/volume_2", "/dev/vg1/iscsi_0"}},
        {"a member's path is no RAID path", {.szRaidPath = "/dev/sdc3"}, {}},
        {"device path of an array (an unknown device kind always passes)",
         {.szDevPath = "/dev/md2"}, {"/dev/md2", "/dev/sdh1"}},
        {"device path on a member's disk, another partition",
         {.szDevPath = "/dev/sdd5"},
         {"/dev/vg1", "/dev/vg1/volume_2", "/dev/vg1/iscsi_0", "/dev/sdh1"}},
        {"device path of a plain disk compares disks",
         {.szDevPath = "/dev/sdg1"}, {"/dev/sdg3", "/dev/sdh1"}},
        {"device path of no space's disk", {.szDevPath = "/dev/sdz1"}, {"/dev/sdh1"}},
        {"volume-group path", {.szVGPath = "/dev/vg1"},
         {"/dev/vg1", "/dev/vg1/volume_2", "/dev/vg1/iscsi_0"}},
        {"volume-group UUID", {.szVGUUID = "vg1-uuid"},
         {"/dev/vg1", "/dev/vg1/volume_2", "/dev/vg1/iscsi_0"}},
        {"another volume-group UUID", {.szVGUUID = "vg2-uuid"}, {}},
        {"state", {.pState = &resync}, {"/dev/vg1", "/dev/vg1/volume_2"}},
        {"every given criterion must hold",
         {.szVGPath = "/dev/vg1", .pState = &resync, .pTypeMask = &volumesAndLuns},
         {"/dev/vg1/volume_2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(matching(c.filter), c.want);
    }
    EXPECT_EQ(SpaceFilterMatch(nullptr, head_), 0);
    // This filter would accept any space, so the 0 below can only come from the null space.
    const SPACE_FILTER any {};
    EXPECT_EQ(SpaceFilterMatch(&any, nullptr), 0);
}

// The reference test is the only one that speaks of what it sees (an
// unknown space type): whether its line appears shows which tests ran
// before it gave up.
TEST_F(SpaceFilterTest, CriteriaAreTestedInTheirOrder)
{
    // Must exist before the first match, so that the lines it writes are caught.
    SyslogCapture log;
    SPACE_INFO *unused = nullptr;
    const SPACE_FILTER byPath {.szPath = "/dev/sdf5"};
    // An ASSERT, because a null space also gives 0: without the record, the cases that expect no
    // log line would pass without testing anything.
    ASSERT_EQ(ZELKSpaceInfoSearch(head_, &byPath, &unused), 1);
    const int volumes = ZELK_SPACE_TYPE_VOLUME, normal = ZELK_SPACE_STATE_NORMAL;
    struct Case {
        const char *what;
        SPACE_FILTER filter;
        // True if the reference test is reached. The record's type 16 is not in mask 1, for
        // example, so the first case is refused earlier and stays silent.
        bool logs;
    } cases[] = {
        {"type mask first", {.szReference = "x", .pTypeMask = &volumes}, false},
        {"RAID path before the reference", {.szReference = "x", .szRaidPath = "/dev/md9"}, false},
        {"reference before the space path", {.szReference = "x", .szPath = "/dev/other"}, true},
        {"reference before the pool path", {.szReference = "x", .szPoolPath = "/dev/vg9"}, true},
        {"reference before the state", {.szReference = "x", .pState = &normal}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The marker differs from case to case and is logged right after the match, so it closes
        // the stretch of log that belongs to this case.
        const std::string marker = std::string("case done: ") + c.what;
        EXPECT_EQ(SpaceFilterMatch(&c.filter, unused), 0);
        syslog(LOG_ERR, "%s", marker.c_str());
        ASSERT_TRUE(log.waitFor(marker));
        const std::vector<std::string> lines = log.lines();
        // Searches from the newest line back. In this reverse order, end + 1 is the line written
        // just before the marker.
        const auto end = std::find_if(lines.rbegin(), lines.rend(), [&](const std::string &l) {
            return l.find(marker) != std::string::npos;
        });
        // A silent case finds the marker of the case before it there, or no line at all if it is
        // the first. An older "bad space type" line is thus never taken for its own.
        const bool logged = end + 1 != lines.rend() &&
                            (end + 1)->find("bad space type: 16") != std::string::npos;
        EXPECT_EQ(logged, c.logs);
    }
}

TEST(SpaceList, PushCountSplitSearchFilterAndFree)
{
    SPACE_INFO *head = nullptr;
    // Keeps the records reachable by index while the list owns them; an entry dangles once its
    // record is freed.
    std::vector<SPACE_INFO *> records;
    for (const char *path : {"/dev/md1", "/dev/vg1/volume_1", "/dev/vg1/iscsi_0", "/dev/md5"}) {
        records.push_back(ylib_testing::makeSpace({.path = path, .reference = path}).release());
        // For the first record this is a link to itself, for the later ones a link back to the
        // start. Either would turn the list into a ring if it were kept.
        records.back()->next = records.front(); // a stale link the push must clear
        ASSERT_EQ(ZELKSpaceInfoPush(&head, records.back()), 0);
    }
    EXPECT_EQ(SpaceInfoListCount(head), 4);
    EXPECT_EQ(SpaceInfoListCount(nullptr), 0);
    EXPECT_EQ(records.back()->next, nullptr);

    // Pushing a record twice would make the list a ring.
    YLIBCErrorSetCode(0);
    EXPECT_EQ(ZELKSpaceInfoPush(&head, records[1]), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    YLIBCErrorSetCode(0);
    EXPECT_EQ(ZELKSpaceInfoPush(&head, nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    EXPECT_EQ(ZELKSpaceInfoPush(nullptr, records[0]), -1);
    EXPECT_EQ(SpaceInfoListCount(head), 4);

    // Two logical volumes hold one group copy.
    LVM_VG_INFO *vg = makeVolumeGroup("/dev/vg1", "u1");
    vg->refCount = 2;
    records[1]->pVG = records[2]->pVG = vg;

    // Split by identity: the middle, then a record no longer in the list.
    EXPECT_EQ(ZELKSpaceSplitFromList(&head, records[2]), records[2]);
    // The free below takes a list, not a single record. A link left here would make it free
    // "/dev/md5" as well, which is still in the other list.
    EXPECT_EQ(records[2]->next, nullptr);
    EXPECT_EQ(spacePaths(head), (std::vector<std::string> {"/dev/md1", "/dev/vg1/volume_1", "/dev/md5"}));
    EXPECT_EQ(ZELKSpaceSplitFromList(&head, records[2]), nullptr);
    EXPECT_EQ(ZELKSpaceSplitFromList(nullptr, records[2]), nullptr);
    ZELKSpaceInfoListFree(records[2]); // drops one hold of the group
    // Reading the group is still valid, as records[1] keeps the second hold.
    EXPECT_EQ(vg->refCount, 1);
    EXPECT_STREQ(records[1]->pVG->szVGPath, "/dev/vg1");
    // The assignment replaces the dangling entry with the new record, which goes to the tail: the
    // order is now md1, volume_1, md5, md6.
    ASSERT_EQ(ZELKSpaceInfoPush(&head, records[2] = ylib_testing::makeSpace(
                                                         {.path = "/dev/md6", .reference = "/volume6"})
                                                         .release()),
              0);

    // Search: the first match.
    const int volumes = ZELK_SPACE_TYPE_VOLUME;
    const SPACE_FILTER anyVolume {.pTypeMask = &volumes};
    SPACE_INFO *found = nullptr;
    EXPECT_EQ(ZELKSpaceInfoSearch(head, &anyVolume, &found), 1);
    EXPECT_EQ(found, records[0]);
    EXPECT_EQ(ZELKSpaceInfoSearch(head, &anyVolume, nullptr), 1);
    const SPACE_FILTER none {.szPath = "/dev/md9"};
    // The pointer still holds records[0] from the search above, so the null below shows that a
    // search without a match clears it.
    EXPECT_EQ(ZELKSpaceInfoSearch(head, &none, &found), 0);
    EXPECT_EQ(found, nullptr);
    YLIBCErrorSetCode(0);
    EXPECT_EQ(ZELKSpaceInfoSearch(head, nullptr, &found), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);

    // Filter: records that do not match are unlinked and freed (the group
    // holder among them), the others keep their order.
    const SPACE_FILTER all {};
    head = SpaceInfoListFilter(&all, head);
    EXPECT_EQ(SpaceInfoListCount(head), 4);
    // These are "/dev/md6" and "/dev/md5", the last two of the list.
    records[3]->status.state = records[2]->status.state = ZELK_SPACE_STATE_RESYNC;
    const int resync = ZELK_SPACE_STATE_RESYNC;
    const SPACE_FILTER resyncing {.pState = &resync};
    // The old head "/dev/md1" is among the freed records, so the returned head must replace it.
    // From here on records[0] and records[1] dangle.
    head = SpaceInfoListFilter(&resyncing, head);
    EXPECT_EQ(spacePaths(head), (std::vector<std::string> {"/dev/md5", "/dev/md6"}));
    // Without a filter nothing is known to be unwanted: the list stays whole.
    YLIBCErrorSetCode(0);
    EXPECT_EQ(SpaceInfoListFilter(nullptr, head), head);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    EXPECT_EQ(SpaceInfoListCount(head), 2);
    ZELKSpaceInfoListFree(head);
    // An empty list may be freed too.
    ZELKSpaceInfoListFree(nullptr);
}

} // namespace
