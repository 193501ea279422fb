/*
 * Writes space records to map, history and meta files through the library's C functions, then
 * checks the bytes on disk and reads the maps back into records. Builders make the records,
 * SpaceList chains them into the C list the writers take, and parse() wraps what the reader gives
 * back so that it is freed. The checks flatten those lists into vectors and compare them with
 * golden files or short texts. The tests work on fixed paths under /tmp and /etc, and several
 * count the names in those folders, so leftovers of another test would break them. The later tests
 * cover the space lock, full file systems, planted links and folders with the wrong owner or mode.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <libxml/parser.h>
#include <libxml/xmlIO.h>

#include "testing/support/compare/byte_compare.h"
#include "testing/support/compare/file_state.h"
#include "testing/support/compare/list_items.h"
#include "testing/support/compare/log_lines.h"
#include "testing/support/fixtures/space_records.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin_disks.h"
#include "testing/support/standins/sys_tree.h"
#include "ylib_lock.h"
#include "zelk_external_disk.h"
#include "zelk_space.h"

namespace {

using namespace ylib_testing;

// The builder and the read-back check of the RAID 5 volume share this text. It also stands in the
// golden files, so a change here needs the same change there.
constexpr char kUuidMd2[] = "4a8b6c1d:2e3f4a5b:6c7d8e9f:0a1b2c3d";
constexpr char kUuidMd3[] = "11111111:22222222:33333333:44444444";

// golden("unused.xml") reads space_map/unused.xml below the test data folder. YLIB_TEST_DATA_DIR
// has to be a string constant given by the build.
std::string golden(const std::string &name)
{
    return readFile(std::string(YLIB_TEST_DATA_DIR) + "/space_map/" + name);
}

// The real XML checker of the system's packages.
void expectWellFormed(const std::string &path)
{
    // --noout keeps xmllint from printing the document, so what is left is the exit status and the
    // errors, which go into the failure message. EXPECT rather than ASSERT lets the calling test
    // go on.
    const auto result = run({"xmllint", "--noout", path});
    EXPECT_EQ(result.status, 0) << path << ": " << result.err;
}


// The names come back sorted because readdir promises no order, so callers can compare with a
// fixed list. A folder that cannot be opened gives an empty list, the same as an empty folder.
std::vector<std::string> folderNames(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (const dirent *e = readdir(dir))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.emplace_back(e->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The history copies now in /etc/space.
// A folder on a small file system of its own, filled up: nothing more can
// be written there, though the folder itself is root's and closed to others.
std::unique_ptr<ylib_testing::Volume> fullFolder(const std::string &path)
{
    // The volume is kept to 64 KiB so that the loop below fills it after a few writes. The caller
    // has to hold the returned object for as long as the folder must stay full.
    auto volume = std::make_unique<ylib_testing::Volume>(path, 64 * 1024);
    const std::string filler = path + "/filler";
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::string chunk(4096, 'x');
    // A write that finds room for part of the chunk returns a smaller positive count and the loop
    // goes on. It ends when nothing more fits and write returns -1. A failed open skips the loop,
    // and then the folder is not filled.
    while (fd >= 0 && write(fd, chunk.data(), chunk.size()) > 0) {
    }
    if (fd >= 0)
        close(fd);
    return volume;
}

// Only the start of the name is compared: rfind with position 0 finds a match at the very
// beginning or none. Temporary files, links and folders that begin with space_history are
// therefore returned too, and tests that need real copies must sort them out. The paths are full
// and in name order, which for stamped names is oldest first.
std::vector<std::string> historyCopies()
{
    std::vector<std::string> copies;
    for (const std::string &n : folderNames(ZELK_SPACE_HISTORY_DIR))
        if (n.rfind("space_history", 0) == 0)
            copies.push_back(std::string(ZELK_SPACE_HISTORY_DIR) + "/" + n);
    return copies;
}

// A list made of records, in order.
class SpaceList {
public:
    // Takes over the record. Both pointers are released first because the push works on a raw head
    // that it may change, and head_ must not own a list while that happens; the new head is then
    // owned again. Returning the list lets calls be chained.
    SpaceList &add(SpacePtr space)
    {
        SPACE_INFO *raw = space.release();
        SPACE_INFO *h = head_.release();
        ZELKSpaceInfoPush(&h, raw);
        head_.reset(h);
        return *this;
    }
    // Lends the list without giving it away, so it is valid while the SpaceList lives. With
    // nothing added it is null, which the writers take as an empty map.
    const SPACE_INFO *get() const { return head_.get(); }

private:
    SpacePtr head_;
};

// The count starts at -2, which is neither a number of records nor the reader's -1 for failure, so
// a value that was never set cannot pass a check for either.
struct Parsed {
    SpacePtr head;
    int count = -2;
};

// The head goes to its owner whatever the count says, so records are freed even when the reader
// reports a failure. The pointers that records() makes from it are valid while the Parsed object
// lives.
Parsed parse(const std::string &path)
{
    SPACE_INFO *head = nullptr;
    Parsed p;
    p.count = ZELKSpaceMapFileParse(path.c_str(), &head);
    p.head.reset(head);
    return p;
}

// Turns the linked list into a vector so that tests can index and count. The pointers are borrowed
// from the list, and a null head gives an empty vector.
std::vector<const SPACE_INFO *> records(const SPACE_INFO *head)
{
    std::vector<const SPACE_INFO *> out;
    for (; head != nullptr; head = head->next)
        out.push_back(head);
    return out;
}

// Lists the arrays in list order. Each node must carry an array, since pRaid is followed without a
// check; a space with no arrays gives an empty vector.
std::vector<std::string> arrayPaths(const SPACE_INFO &s)
{
    std::vector<std::string> out;
    for (const RAID_INFO_LIST *n = s.pRaidList; n != nullptr; n = n->next)
        out.emplace_back(n->pRaid->szDevPath);
    return out;
}

// Each logical volume as "type name reference path mapper".
std::vector<std::string> logicalVolumes(const LVM_VG_INFO *vg)
{
    // A null group gives an empty list, so callers need no check of their own. An entry looks like
    // "1 volume_1 /volume1 /dev/vg1/volume_1 /dev/mapper/vg1-volume_1", which lets one comparison
    // cover type, name, reference and both device paths.
    std::vector<std::string> out;
    for (const LVM_LV_INFO *lv = vg != nullptr ? vg->pLVs : nullptr; lv != nullptr; lv = lv->next)
        out.push_back(std::to_string(lv->type) + " " + lv->szLVName + " " + lv->szReference + " " +
                      lv->szLVPath + " " + lv->szMapperDev);
    return out;
}

// The spaces of the golden files.
SpacePtr volumeOnRaid5WithSpare()
{
    // Members, states and slots belong together by position. /dev/sdc5 is in sync and rebuilding
    // at once, which shows that states are bits that can be combined, and /dev/sdd5 is the spare,
    // with slot -1 because it holds no place in the array.
    return makeSpace({.path = "/dev/md2",
                      .reference = "/volume1",
                      .type = ZELK_SPACE_TYPE_VOLUME,
                      .arrays = {{.path = "/dev/md2",
                                  .members = {"/dev/sda5", "/dev/sdb5", "/dev/sdc5", "/dev/sdd5"},
                                  .levelBit = ZELK_RAID_LEVEL_5,
                                  .uuid = kUuidMd2,
                                  .sbMajor = 1,
                                  .sbMinor = 2,
                                  .memberStatus = {ZELK_RAID_DISK_IN_SYNC, ZELK_RAID_DISK_IN_SYNC,
                                                   ZELK_RAID_DISK_IN_SYNC | ZELK_RAID_DISK_REBUILDING,
                                                   ZELK_RAID_DISK_SPARE},
                                  .memberSlots = {0, 1, 2, -1}}}});
}

SpacePtr poolOverTwoArrays()
{
    // The two arrays differ in level and in superblock version, 1.2 and 0.90, so a value taken
    // from the wrong array would show up in the golden file.
    SpacePtr pool = makeSpace(
        {.path = "/dev/vg1",
         .reference = ZELK_SPACE_POOL_REFERENCE,
         .type = ZELK_SPACE_TYPE_POOL,
         .arrays = {{.path = "/dev/md2",
                     .members = {"/dev/sda5", "/dev/sdb5", "/dev/sdc5"},
                     .levelBit = ZELK_RAID_LEVEL_5,
                     .uuid = kUuidMd2,
                     .sbMajor = 1,
                     .sbMinor = 2},
                    {.path = "/dev/md3",
                     .members = {"/dev/sdd5", "/dev/sde5"},
                     .levelBit = ZELK_RAID_LEVEL_1,
                     .uuid = kUuidMd3,
                     .sbMajor = 0,
                     .sbMinor = 90}}});
    // The iSCSI volume stands between the two file volumes on purpose: the file groups them by
    // kind, so the read-back order is volume_1, volume_2, iscsi_0. Both sizes are above
    // 4294967295, so keeping them in 32 bits anywhere on the way would change them.
    pool->pVG = makeVolumeGroup(VolumeGroupSpec{
        .path = "/dev/vg1",
        .uuid = "Ab3dEf-12gh-34ij",
        .designedPVCount = 2,
        .status = 1,
        .totalSize = 5998838415360ull,
        .freeSize = 998579896320ull,
        .extentSize = 4194304,
        .volumes = {{ZELK_LVM_LV_VOLUME, "volume_1", "/volume1"},
                    {ZELK_LVM_LV_ISCSI, "iscsi_0", "LUN_0"},
                    {ZELK_LVM_LV_VOLUME, "volume_2", "/volume2"}}});
    return pool;
}

SpacePtr ssdCache()
{
    // The part after the colon names the volume being cached. The reader cuts the prefix off, so
    // the record comes back with "/volume1" and is not equal to the one written here.
    return makeSpace({.path = "/dev/md101",
                      .reference = "@ssd_cache:/volume1",
                      .type = ZELK_SPACE_TYPE_SSD_CACHE,
                      .arrays = {{.path = "/dev/md101",
                                  .members = {"/dev/sdf1", "/dev/sdg1"},
                                  .levelBit = ZELK_RAID_LEVEL_1,
                                  .uuid = "aaaaaaaa:bbbbbbbb:cccccccc:dddddddd",
                                  .sbMajor = 1,
                                  .sbMinor = 2}}});
}

SpacePtr unusedSpace()
{
    // Type and reference have to agree. The writer goes by the type, but the map has no attribute
    // for it, so the reader works it out again from the reference, here "@unused".
    return makeSpace({.path = "/dev/sdc3", .reference = "@unused", .type = ZELK_SPACE_TYPE_UNUSED});
}

TEST(SpaceMapWriter, GoldenFilesByteForByteAndReadBack)
{
    struct Case {
        const char *file;
        std::function<void(SpaceList &)> build;
        // An ASSERT inside such a check leaves only the check, not the test. It still guards the
        // lines after it in the same check, such as r[0] after the size, while the loop over the
        // cases goes on.
        std::function<void(const std::vector<const SPACE_INFO *> &)> check;
    } cases[] = {
        {"volume_raid5_spare.xml", [](SpaceList &l) { l.add(volumeOnRaid5WithSpare()); },
         [](const std::vector<const SPACE_INFO *> &r) {
             ASSERT_EQ(r.size(), 1u);
             EXPECT_EQ(r[0]->type, ZELK_SPACE_TYPE_VOLUME);
             EXPECT_STREQ(r[0]->szPath, "/dev/md2");
             EXPECT_STREQ(r[0]->szReference, "/volume1");
             // With no volume group in between, the pool path is the path of the space itself.
             EXPECT_STREQ(r[0]->szPoolPath, "/dev/md2");
             EXPECT_EQ(r[0]->pVG, nullptr);
             ASSERT_EQ(arrayPaths(*r[0]), std::vector<std::string>{"/dev/md2"});
             EXPECT_EQ(r[0]->pRaidList->pRaid->levelBit, ZELK_RAID_LEVEL_5);
             EXPECT_STREQ(r[0]->pRaidList->pRaid->szUUID, kUuidMd2);
         }},
        {"pool_vg1.xml", [](SpaceList &l) { l.add(poolOverTwoArrays()); },
         [](const std::vector<const SPACE_INFO *> &r) {
             ASSERT_EQ(r.size(), 1u);
             const SPACE_INFO &pool = *r[0];
             EXPECT_EQ(pool.type, ZELK_SPACE_TYPE_POOL);
             EXPECT_STREQ(pool.szReference, ZELK_SPACE_POOL_REFERENCE);
             EXPECT_STREQ(pool.szPoolPath, "/dev/vg1");
             EXPECT_EQ(arrayPaths(pool), (std::vector<std::string>{"/dev/md2", "/dev/md3"}));
             EXPECT_EQ(pool.pRaidList->next->pRaid->levelBit, ZELK_RAID_LEVEL_1);
             ASSERT_NE(pool.pVG, nullptr);
             EXPECT_STREQ(pool.pVG->szVGPath, "/dev/vg1");
             EXPECT_STREQ(pool.pVG->szVGName, "vg1");
             EXPECT_STREQ(pool.pVG->szVGUUID, "Ab3dEf-12gh-34ij");
             EXPECT_EQ(pool.pVG->designedPVCount, 2);
             EXPECT_EQ(pool.pVG->status, 1);
             EXPECT_EQ(pool.pVG->totalSize, 5998838415360ull);
             EXPECT_EQ(pool.pVG->freeSize, 998579896320ull);
             EXPECT_EQ(pool.pVG->extentSize, 4194304ull);
             // The group built for this case names no physical volumes. The reader is expected to
             // list the arrays it finds under the group as its physical volumes, in the same
             // order.
             EXPECT_EQ(listItems(pool.pVG->pPVList),
                       (std::vector<std::string>{"/dev/md2", "/dev/md3"}));
             // Volumes first, as the file lists them; sizes come from the devices.
             EXPECT_EQ(logicalVolumes(pool.pVG),
                       (std::vector<std::string>{
                           "1 volume_1 /volume1 /dev/vg1/volume_1 /dev/mapper/vg1-volume_1",
                           "1 volume_2 /volume2 /dev/vg1/volume_2 /dev/mapper/vg1-volume_2",
                           "2 iscsi_0 LUN_0 /dev/vg1/iscsi_0 /dev/mapper/vg1-iscsi_0"}));
         }},
        {"ssd_cache.xml", [](SpaceList &l) { l.add(ssdCache()); },
         [](const std::vector<const SPACE_INFO *> &r) {
             ASSERT_EQ(r.size(), 1u);
             EXPECT_EQ(r[0]->type, ZELK_SPACE_TYPE_SSD_CACHE);
             EXPECT_STREQ(r[0]->szReference, "/volume1");
             EXPECT_EQ(arrayPaths(*r[0]), std::vector<std::string>{"/dev/md101"});
         }},
        {"unused.xml", [](SpaceList &l) { l.add(unusedSpace()); },
         [](const std::vector<const SPACE_INFO *> &r) {
             ASSERT_EQ(r.size(), 1u);
             EXPECT_EQ(r[0]->type, ZELK_SPACE_TYPE_UNUSED);
             EXPECT_STREQ(r[0]->szReference, "@unused");
             EXPECT_EQ(r[0]->pRaidList, nullptr);
             EXPECT_EQ(r[0]->pVG, nullptr);
         }},
        {"empty.xml", [](SpaceList &) {},
         [](const std::vector<const SPACE_INFO *> &r) { EXPECT_TRUE(r.empty()); }},
    };
    // The cases share one map file, so each write has to replace what the case before left. The
    // empty case comes last and would show any record that stayed behind.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        SpaceList list;
        c.build(list);
        ASSERT_EQ(SpaceMapFileWrite(list.get()), 0);
        const std::string written = readFile(ZELK_SPACE_MAP_FILE);
        EXPECT_EQ(firstDifference(written, golden(c.file)), "") << written;
        expectWellFormed(ZELK_SPACE_MAP_FILE);
        Parsed p = parse(ZELK_SPACE_MAP_FILE);
        // The returned count must match the number of nodes in the list, which is 0 for the empty
        // map.
        EXPECT_EQ(p.count, static_cast<int>(records(p.head.get()).size()));
        c.check(records(p.head.get()));
    }

    // All of them in one map, in list order; the reader keeps that order.
    SpaceList all;
    all.add(volumeOnRaid5WithSpare()).add(poolOverTwoArrays()).add(ssdCache()).add(unusedSpace());
    ASSERT_EQ(SpaceMapFileWrite(all.get()), 0);
    expectWellFormed(ZELK_SPACE_MAP_FILE);
    Parsed p = parse(ZELK_SPACE_MAP_FILE);
    EXPECT_EQ(p.count, 4);
    EXPECT_EQ(ylib_testing::spacePaths(p.head.get()),
              (std::vector<std::string>{"/dev/md2", "/dev/vg1", "/dev/md101", "/dev/sdc3"}));
}

TEST(SpaceMapWriter, ValuesAreEscapedAndReadBackUnchanged)
{
    // Every character XML gives a meaning, the three that an attribute
    // value would lose to blanks, and UTF-8 text written as it is.
    const std::string reference = "/volume1 & <b> \"q\" 'a'\tx\ny\rz \xC3\xA9";
    SpaceList list;
    list.add(makeSpace({.path = "/dev/md2", .reference = reference}));
    ASSERT_EQ(SpaceMapFileWrite(list.get()), 0);
    const std::string written = readFile(ZELK_SPACE_MAP_FILE);
    // The apostrophe stays as it is because the values stand between double quotes. Tab, line feed
    // and carriage return become &#9;, &#10; and &#13;, since an XML parser turns the raw
    // characters in an attribute into blanks and the reference would come back changed. The two
    // bytes of the UTF-8 letter pass through untouched.
    EXPECT_NE(written.find("reference=\"/volume1 &amp; &lt;b&gt; &quot;q&quot; 'a'&#9;x&#10;y&#13;z "
                           "\xC3\xA9\" >\n"),
              std::string::npos)
        << written;
    // The same reference is written a second time as the path of the volume element, so the
    // escaping has to work there as well.
    EXPECT_NE(written.find("<volume path=\"/volume1 &amp; &lt;b&gt;"), std::string::npos);
    expectWellFormed(ZELK_SPACE_MAP_FILE);
    Parsed p = parse(ZELK_SPACE_MAP_FILE);
    ASSERT_EQ(p.count, 1);
    EXPECT_EQ(std::string(p.head->szReference), reference);
    EXPECT_EQ(p.head->type, ZELK_SPACE_TYPE_VOLUME);

    // A value no XML can hold fails the write and leaves the map as it was.
    for (const std::string &bad : {std::string("/volume1\x01"), std::string("/volume\x1b[0m"),
                                  std::string("/volume1\xff\xfe")}) {
        // XML 1.0 forbids the control characters 0x01 and 0x1b even as character references, and
        // the bytes 0xff 0xfe are not valid UTF-8, so there is no escaped form the writer could
        // fall back on.
        SCOPED_TRACE(bad);
        SpaceList wrong;
        wrong.add(makeSpace({.path = "/dev/md3", .reference = bad}));
        EXPECT_EQ(SpaceMapFileWrite(wrong.get()), -1);
        EXPECT_EQ(readFile(ZELK_SPACE_MAP_FILE), written);
        // A failed write must also take its temporary file away; the earlier map is the one name
        // left in the folder.
        EXPECT_EQ(folderNames(ZELK_SPACE_TMP_DIR), std::vector<std::string>{"space_mapping.xml"});
    }
}

TEST(SpaceMapWriter, VolumeOnAGroupAndLunsOnAPlainArray)
{
    // A volume space whose device is a group writes its volumes in the
    // wrapper (and no iSCSI part); a LUN on a plain array is one target.
    SpacePtr volume = makeSpace({.path = "/dev/vg2",
                                 .reference = "/volume3",
                                 .type = ZELK_SPACE_TYPE_VOLUME,
                                 .arrays = {{.path = "/dev/md4", .levelBit = 64}}});
    // The group carries an iSCSI volume although the space is a plain volume. The text expected
    // below has volume_3 and no trace of iscsi_9, because the type of the space decides which part
    // is written.
    volume->pVG = makeVolumeGroup(VolumeGroupSpec{
        .path = "/dev/vg2",
        .uuid = "u2",
        .status = 0,
        .volumes = {{ZELK_LVM_LV_VOLUME, "volume_3", "/volume3"},
                    {ZELK_LVM_LV_ISCSI, "iscsi_9", "LUN_9"}}});
    SpaceList list;
    list.add(std::move(volume))
        .add(makeSpace({.path = "/dev/md5", .reference = "LUN_1", .type = ZELK_SPACE_TYPE_ISCSI}));
    ASSERT_EQ(SpaceMapFileWrite(list.get()), 0);
    // The full text pins down what unset fields turn into: status 0 becomes "crashed", an unset
    // count or size becomes "0", a level that is not known becomes an empty text and an unset
    // superblock version becomes "0.0". A space without arrays still gets an empty device element.
    EXPECT_EQ(readFile(ZELK_SPACE_MAP_FILE),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n"
              "\t<space path=\"/dev/vg2\" reference=\"/volume3\" >\n"
              "\t\t<device>\n"
              "\t\t\t<lvm path=\"/dev/vg2\" uuid=\"u2\" designed_pv_counts=\"0\" status=\"crashed\" "
              "total_size=\"0\" free_size=\"0\" pe_size=\"0\">\n"
              "\t\t\t\t<raids>\n"
              "\t\t\t\t\t<raid path=\"/dev/md4\" uuid=\"\" level=\"\" version=\"0.0\">\n"
              "\t\t\t\t\t</raid>\n"
              "\t\t\t\t</raids>\n"
              "\t\t\t</lvm>\n"
              "\t\t</device>\n"
              "\t\t<reference>\n"
              "\t\t\t<volumes>\n"
              "\t\t\t\t<volume path=\"/volume3\" dev_path=\"/dev/vg2/volume_3\">\n"
              "\t\t\t\t</volume>\n"
              "\t\t\t</volumes>\n"
              "\t\t</reference>\n"
              "\t</space>\n"
              "\t<space path=\"/dev/md5\" reference=\"LUN_1\" >\n"
              "\t\t<device>\n"
              "\t\t</device>\n"
              "\t\t<reference>\n"
              "\t\t\t<iscsitrg path=\"LUN_1\" dev_path=\"/dev/md5\">\n"
              "\t\t\t</iscsitrg>\n"
              "\t\t</reference>\n"
              "\t</space>\n"
              "</spaces>\n");
    expectWellFormed(ZELK_SPACE_MAP_FILE);

    // A type the map does not know gives an empty reference element.
    SyslogCapture log;
    SpaceList odd;
    // An unknown type is logged but does not fail the write, so one odd record does not keep the
    // others out of the map.
    odd.add(makeSpace({.path = "/dev/md6", .reference = "x", .type = 32}));
    ASSERT_EQ(SpaceMapFileWrite(odd.get()), 0);
    EXPECT_NE(readFile(ZELK_SPACE_MAP_FILE).find("\t\t<reference>\n\t\t</reference>\n"),
              std::string::npos);
    EXPECT_TRUE(log.waitFor("unknown space type: 32"));
}

TEST(SpaceMapWriter, LevelTexts)
{
    // The states show which bit makes a spare: 16 and 17 both contain 16 and give "+spare", while
    // 1 and 2 do not. A level with two bits set has no text at all, and then not even a spare adds
    // the suffix.
    struct Case {
        int level;
        std::vector<int> status;
        const char *text;
    } cases[] = {
        {ZELK_RAID_LEVEL_0, {1, 1}, "raid0"},
        {ZELK_RAID_LEVEL_1, {1, 16}, "raid1+spare"},
        {ZELK_RAID_LEVEL_5, {1, 1, 1}, "raid5"},
        {ZELK_RAID_LEVEL_6, {17}, "raid6+spare"},
        {ZELK_RAID_LEVEL_10, {}, "raid10"},
        {ZELK_RAID_LEVEL_LINEAR, {2}, "linear"},
        {ZELK_RAID_LEVEL_5 | ZELK_RAID_LEVEL_1, {16}, ""},
        {0, {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ArraySpec a{.path = "/dev/md2", .levelBit = c.level, .memberStatus = c.status};
        // One member is made for each state, since the two lists belong together by position:
        // index 0 becomes /dev/sda5, index 1 /dev/sdb5.
        for (std::size_t i = 0; i < c.status.size(); ++i)
            a.members.push_back("/dev/sd" + std::string(1, static_cast<char>('a' + i)) + "5");
        SpacePtr s = makeSpace({.path = "/dev/md2", .arrays = {a}});
        // The buffer starts with "x" so that an expected empty text has to be written by the call
        // and cannot be there by chance.
        char text[32] = "x";
        ASSERT_EQ(SpaceRaidLevelText(s->pRaidList->pRaid, text, sizeof text), 0);
        EXPECT_STREQ(text, c.text);
        // Starting at -1 shows that the parser sets the bit itself. An empty text is no error for
        // it: it returns 0 and gives level 0, so a combined level is lost on the way through the
        // text.
        int bit = -1;
        ASSERT_EQ(SpaceRaidLevelParse(text, &bit, nullptr), 0);
        EXPECT_EQ(bit, c.text[0] != '\0' ? c.level : 0);
    }
    SpacePtr s = makeSpace({.path = "/dev/md2", .arrays = {{.path = "/dev/md2", .levelBit = 4}}});
    // A text such as "raid5" takes six bytes with its terminating zero, one more than there is
    // here. The call must fail instead of cutting the text, because a cut one would be read back
    // as another level or none.
    char small[5];
    EXPECT_EQ(SpaceRaidLevelText(s->pRaidList->pRaid, small, sizeof small), -1);
}

// Map files of the reader's table: the text inside <spaces>.
std::string mapOf(const std::string &inner)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n" + inner + "</spaces>\n";
}

TEST(SpaceMapReader, TableOfMaps)
{
    using Check = std::function<void(const std::vector<const SPACE_INFO *> &)>;
    // The count is both the expected return value and the number of records added. A case with
    // count -1 has no check, and the loop below relies on that by calling the check only for
    // counts from 0 up. A null logged text means that the log is not looked at.
    struct Case {
        const char *name;
        std::string text;
        int count;
        Check check;
        const char *logged = nullptr;
    } cases[] = {
        {"root not spaces", "<?xml version=\"1.0\"?>\n<space path=\"/dev/md2\"/>\n", -1, nullptr,
         "Bad root tag name space"},
        {"not XML", "<spaces><space></spaces>\n", -1, nullptr, "Failed to parse"},
        {"reference before path: no pool path",
         mapOf("<space reference=\"/volume1\" path=\"/dev/md2\"></space>\n"), 1,
         [](const std::vector<const SPACE_INFO *> &r) {
             // Attributes are handled in the order they are written. The pool path is taken from
             // the path at the moment the reference is read, and here the path is still empty
             // then. The type depends on the reference alone and is right in either order.
             EXPECT_STREQ(r[0]->szPath, "/dev/md2");
             EXPECT_STREQ(r[0]->szPoolPath, "");
             EXPECT_EQ(r[0]->type, ZELK_SPACE_TYPE_VOLUME);
         }},
        {"unknown lvm attribute drops the group and so the pool's volumes",
         mapOf("<space path=\"/dev/vg1\" reference=\"@storage_pool\"><device>"
               "<lvm path=\"/dev/vg1\" colour=\"red\" uuid=\"u\"><raids>"
               "<raid path=\"/dev/md2\" level=\"raid5\"/></raids></lvm></device>"
               "<reference><volumes><volume path=\"/volume1\" dev_path=\"/dev/vg1/volume_1\"/>"
               "</volumes></reference></space>\n"),
         1,
         [](const std::vector<const SPACE_INFO *> &r) {
             // The type comes from the reference and so survives. The array stood inside the
             // dropped group and goes with it, and the volume has no group left to join, yet the
             // space itself still counts as one record.
             EXPECT_EQ(r[0]->type, ZELK_SPACE_TYPE_POOL);
             EXPECT_EQ(r[0]->pVG, nullptr);
             EXPECT_EQ(r[0]->pRaidList, nullptr);
         },
         "Unknown attr: 'colour'"},
        {"raid5+spare is RAID 5; an unknown raid attribute drops that array",
         mapOf("<space path=\"/dev/md2\" reference=\"/volume1\"><device>"
               "<raid path=\"/dev/md2\" uuid=\"u2\" level=\"raid5+spare\" version=\"1.2\"/>"
               "<raid path=\"/dev/md3\" level=\"raid1\" chunk=\"64\"/>"
               "<raid path=\"/dev/md4\" level=\"raid4\"/></device></space>\n"),
         1,
         [](const std::vector<const SPACE_INFO *> &r) {
             // An unknown attribute costs the whole array, so /dev/md3 is gone. An unknown level
             // costs only the level: /dev/md4 stays in the list with level 0 and a line in the
             // log.
             ASSERT_EQ(arrayPaths(*r[0]), (std::vector<std::string>{"/dev/md2", "/dev/md4"}));
             EXPECT_EQ(r[0]->pRaidList->pRaid->levelBit, ZELK_RAID_LEVEL_5);
             EXPECT_STREQ(r[0]->pRaidList->pRaid->szUUID, "u2");
             EXPECT_EQ(r[0]->pRaidList->next->pRaid->levelBit, 0);
         },
         "bad parameters: raid_level='raid4'"},
        {"ssd cache references",
         mapOf("<space path=\"/dev/md101\" reference=\"@ssd_cache:/volume2\"/>\n"
               "<space path=\"/dev/md102\" reference=\"@ssd_cache\"/>\n"
               "<space path=\"/dev/md103\" reference=\"@ssd_cache:\"/>\n"
               "<space path=\"/dev/sdc3\" reference=\"@unused\"/>\n"
               "<space path=\"/dev/md5\" reference=\"iqn.lun-7\"/>\n"),
         5,
         [](const std::vector<const SPACE_INFO *> &r) {
             // The bare "@ssd_cache" and the form with nothing after the colon both give a cache
             // with an empty reference. A text that neither starts with a slash nor is one of the
             // @ names, such as "iqn.lun-7", is read as iSCSI and kept whole.
             EXPECT_EQ(r[0]->type, ZELK_SPACE_TYPE_SSD_CACHE);
             EXPECT_STREQ(r[0]->szReference, "/volume2");
             EXPECT_EQ(r[1]->type, ZELK_SPACE_TYPE_SSD_CACHE);
             EXPECT_STREQ(r[1]->szReference, "");
             EXPECT_STREQ(r[2]->szReference, "");
             EXPECT_EQ(r[3]->type, ZELK_SPACE_TYPE_UNUSED);
             EXPECT_EQ(r[4]->type, ZELK_SPACE_TYPE_ISCSI);
             EXPECT_STREQ(r[4]->szReference, "iqn.lun-7");
         }},
        {"group paths: /dev alone and another folder leave the name empty",
         mapOf("<space path=\"/dev/vg1\" reference=\"@storage_pool\"><device>"
               "<lvm path=\"/dev\"/></device></space>\n"
               "<space path=\"/dev/vg2\" reference=\"@storage_pool\"><device>"
               "<lvm path=\"/mnt/vg2\" status=\"crashed\"/></device></space>\n"),
         2,
         [](const std::vector<const SPACE_INFO *> &r) {
             // A path the name cannot be taken from does not drop the group. "/mnt/vg2" is kept as
             // the path, the name stays empty, and the other attributes, here the status, are
             // still read.
             ASSERT_NE(r[0]->pVG, nullptr);
             EXPECT_STREQ(r[0]->pVG->szVGName, "");
             ASSERT_NE(r[1]->pVG, nullptr);
             EXPECT_STREQ(r[1]->pVG->szVGPath, "/mnt/vg2");
             EXPECT_STREQ(r[1]->pVG->szVGName, "");
             EXPECT_EQ(r[1]->pVG->status, 0);
         },
         "Bad vg path: /mnt/vg2"},
        {"a pool's volume and target become its logical volumes",
         mapOf("<space path=\"/dev/vg3\" reference=\"@storage_pool\"><device>"
               "<lvm path=\"/dev/vg3\" status=\"normal\"/></device>\n"
               "<!-- a comment --><unknown/><reference><iscsitrgs>"
               "<iscsitrg path=\"LUN_2\" dev_path=\"/dev/vg3/iscsi_2\"/></iscsitrgs>"
               "<volumes><volume path=\"/volume5\" dev_path=\"/dev/vg3/volume_5\"/>"
               "<volume path=\"/volume6\" dev_path=\"volume_6\"/>"
               "<volume path=\"/volume7\" size=\"1\" dev_path=\"/dev/vg3/volume_7\"/>"
               "</volumes></reference></space>\n"),
         1,
         [](const std::vector<const SPACE_INFO *> &r) {
             // The status "normal" is read as 1 and "crashed" as 0. Entries are added in file
             // order, so the target comes first here; volumes before targets is the writer's
             // order, not the reader's. Volume 6 is left out because its dev_path is a bare name,
             // and volume 7 because of the unknown attribute size.
             EXPECT_EQ(r[0]->pVG->status, 1);
             EXPECT_EQ(logicalVolumes(r[0]->pVG),
                       (std::vector<std::string>{
                           "2 iscsi_2 LUN_2 /dev/vg3/iscsi_2 /dev/mapper/vg3-iscsi_2",
                           "1 volume_5 /volume5 /dev/vg3/volume_5 /dev/mapper/vg3-volume_5"}));
         },
         "not lv path: volume_6"},
        {"reference before the device: no logical volume",
         mapOf("<space path=\"/dev/vg4\" reference=\"@storage_pool\"><reference><volumes>"
               "<volume path=\"/volume8\" dev_path=\"/dev/vg4/volume_8\"/></volumes></reference>"
               "<device><lvm path=\"/dev/vg4\"/></device></space>\n"),
         1,
         [](const std::vector<const SPACE_INFO *> &r) {
             // Logical volumes are hung on a group that has already been read. With the reference
             // in front there is none yet, so the volume is lost, while the group that follows is
             // read as usual.
             ASSERT_NE(r[0]->pVG, nullptr);
             EXPECT_EQ(r[0]->pVG->pLVs, nullptr);
         },
         "<reference> SHOULD not be in front of <devices>"},
        {"a volume in a space of another type is dropped",
         mapOf("<space path=\"/dev/md101\" reference=\"@ssd_cache:x\"><reference><volumes>"
               "<volume path=\"/volume1\" dev_path=\"/dev/md101\"/></volumes></reference></space>\n"),
         1,
         [](const std::vector<const SPACE_INFO *> &r) {
             // Only the volume entry is dropped. The space keeps its type and the part of its
             // reference after the colon, here "x".
             EXPECT_EQ(r[0]->type, ZELK_SPACE_TYPE_SSD_CACHE);
             EXPECT_STREQ(r[0]->szReference, "x");
         },
         "can not distinguish which space it is referenced: 8"},
        {"over-long texts are cut to their fields",
         mapOf("<space path=\"/dev/" + std::string(200, 'p') + "\" reference=\"/volume" +
               std::string(300, 'r') + "\"><device><raid path=\"/dev/md2\" uuid=\"" +
               std::string(100, 'u') + "\"/></device></space>\n"),
         1,
         [](const std::vector<const SPACE_INFO *> &r) {
             // The path has 5 + 200 = 205 characters and is cut to 127, the reference has 7 + 300
             // = 307 and is cut to 256, and the 100 of the UUID become 63. An over-long value is
             // thus shortened without failing the read.
             EXPECT_EQ(std::string(r[0]->szPath).size(), 127u);
             EXPECT_EQ(std::string(r[0]->szReference).size(), 256u);
             EXPECT_EQ(std::string(r[0]->pRaidList->pRaid->szUUID), std::string(63, 'u'));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SyslogCapture log;
        writeFile("/tmp/map.xml", c.text);
        // What the reader finds is appended to what the list already holds.
        SPACE_INFO *head = nullptr;
        // The list already holds a record before the read, so the checks below notice if the
        // reader replaces the list or puts its records in front.
        ZELKSpaceInfoPush(&head, makeSpace({.path = "/dev/md9"}).release());
        const int count = ZELKSpaceMapFileParse("/tmp/map.xml", &head);
        SpacePtr owner(head);
        EXPECT_EQ(count, c.count);
        std::vector<const SPACE_INFO *> r = records(head);
        ASSERT_FALSE(r.empty());
        EXPECT_STREQ(r[0]->szPath, "/dev/md9");
        // The earlier record is taken out so that r[0] in the checks is the first space of the
        // file.
        r.erase(r.begin());
        if (c.count >= 0) {
            ASSERT_EQ(r.size(), static_cast<std::size_t>(c.count));
            c.check(r);
        } else {
            // A map that cannot be read must leave the list as it was, without records from the
            // part before the error.
            EXPECT_TRUE(r.empty());
        }
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.waitFor(c.logged));
        }
    }

    // No map yet: nothing, and no failure.
    SPACE_INFO *head = nullptr;
    // Not even the folder exists here. The reader answers 0 rather than -1, so a caller can tell a
    // system without a map from one whose map cannot be read.
    EXPECT_EQ(ZELKSpaceMapFileParse("/tmp/none/space_mapping.xml", &head), 0);
    EXPECT_EQ(head, nullptr);
    writeFile("/tmp/map.txt", mapOf(""));
    // The content is a valid empty map, so the refusal comes from the name, which does not end in
    // .xml.
    EXPECT_EQ(ZELKSpaceMapFileParse("/tmp/map.txt", &head), -1);
    EXPECT_EQ(ZELKSpaceMapFileParse(nullptr, &head), -1);
    EXPECT_EQ(ZELKSpaceMapFileParse("/tmp/map.xml", nullptr), -1);
}

// Another user of libxml2 in the same process: documents it reads through an
// input handler of its own, from memory.
namespace heldinput {
constexpr std::string_view kDoc = "<held><item/></held>\n";
// Holds how far one open document has been read. Open makes one for each document and Close frees
// it, so two documents read at the same time would not disturb each other.
struct Reader {
    std::size_t at = 0;
};
// libxml2 asks the registered handlers whether a name is theirs, and 1 claims it. Names without
// "held:" in front, such as the path of the map, are left to the other handlers.
int Match(const char *uri) { return std::strncmp(uri, "held:", 5) == 0 ? 1 : 0; }
void *Open(const char *) { return new Reader; }
// Hands out the next piece, at most len bytes, and moves the offset on. With a buffer of 16 the 21
// bytes of the document come as 16 and 5, and the call after that returns 0, which tells libxml2
// that the document has ended.
int Read(void *context, char *buffer, int len)
{
    auto *r = static_cast<Reader *>(context);
    const std::size_t n = std::min(kDoc.size() - r->at, static_cast<std::size_t>(len));
    std::memcpy(buffer, kDoc.data() + r->at, n);
    r->at += n;
    return static_cast<int>(n);
}
int Close(void *context)
{
    delete static_cast<Reader *>(context);
    return 0;
}
// No file is called "held:doc", so the document can be read only while the handlers are still
// registered. The name of the root is compared before the document is freed because it belongs to
// it; freeing a null document does nothing.
bool Readable()
{
    xmlDocPtr doc = xmlReadFile("held:doc", nullptr, 0);
    const bool read = doc != nullptr && xmlDocGetRootElement(doc) != nullptr &&
                      xmlStrcmp(xmlDocGetRootElement(doc)->name, BAD_CAST "held") == 0;
    xmlFreeDoc(doc);
    return read;
}
} // namespace heldinput

TEST(SpaceMapReader, LeavesTheLibxml2StateOfOtherUsersInPlace)
{
    xmlInitParser();
    ASSERT_GE(xmlRegisterInputCallbacks(heldinput::Match, heldinput::Open, heldinput::Read,
                                        heldinput::Close),
              0);
    // Checked once before the map reader runs, so a failure further down can be put down to the
    // reader and not to the registration.
    ASSERT_TRUE(heldinput::Readable());
    writeFile("/tmp/map.xml", mapOf("<space path=\"/dev/md2\" reference=\"/volume1\"/>\n"));
    // The second round starts from whatever state the first read left in the library, which would
    // show a clean-up that only hurts later reads.
    for (int read = 1; read <= 2; ++read) {
        SCOPED_TRACE(read);
        SPACE_INFO *head = nullptr;
        EXPECT_EQ(ZELKSpaceMapFileParse("/tmp/map.xml", &head), 1);
        SpacePtr owner(head);
        EXPECT_TRUE(heldinput::Readable());
    }
}

// Member disks as the stand-ins answer for them: sda and sdc with a
// serial number, sdb whose identify data cannot be read, no disk under sdd.
struct MemberDisks {
    ylib_testing::SysTree sys;
    ylib_testing::StandinProgram sfdisk;

    // The script goes by its third and fourth arguments: "-N1" with /dev/sda prints a line for
    // /dev/sda1. The numbers are first sector, last sector and length, and they have to agree:
    // 4980735 - 256 + 1 = 4980480 and 9175039 - 4980736 + 1 = 4194304. For /dev/sdb it ends at
    // once, successful but silent.
    MemberDisks()
        : sfdisk("/sbin/sfdisk",
                 // Partitions 1 and 2 of the newest RAID layout on sda and
                 // sdc; nothing on sdb.
                 "case \"$4\" in /dev/sdb) exit 0;; esac\n"
                 "case \"$3\" in\n"
                 "-N1) echo \"$4\"1 256 4980735 4980480 fd Linux raid autodetect;;\n"
                 "-N2) echo \"$4\"2 4980736 9175039 4194304 fd Linux raid autodetect;;\n"
                 "esac\n")
    {
        writeFile(ZELK_PORT_CONF, "usbportcfg=\"0x300000\"\ninternalportcfg=\"0xff\"\n");
        // A null serial marks the disk whose identify data cannot be read. The serial of sdc
        // contains &, < and a double quote, so that the escaping of disk data is tried as well.
        const struct {
            const char *name, *model, *serial;
        } disks[] = {{"sda", "WDC WD40EFRX-68N", "WD-WCC4E1234567"},
                     {"sdb", "ST4000VN008-2DR1", nullptr},
                     {"sdc", "HGST HUS726T4TAL", "K4K&<5\"Z"}};
        for (const auto &d : disks) {
            ylib_testing::addDisk(d.name);
            sys.addDisk({.name = d.name, .model = d.model});
            if (d.serial != nullptr)
                ylib_testing::setIdentify(d.name, identify(d.serial));
            else
                ylib_testing::setIdentify(d.name, std::nullopt);
        }
    }

    // The identify data a drive sends: ATA strings, the first character
    // of each pair in a word's second byte.
    static std::string identify(const std::string &serial)
    {
        // The serial number fills bytes 20 to 39, padded with blanks to 20 characters, and each
        // pair is swapped. For "WD-WCC4E1234567" byte 20 gets 'D' and byte 21 gets 'W'. Without
        // the swap the reader would return the letters in the wrong order.
        std::string block(512, '\0');
        std::string text = serial;
        text.resize(20, ' ');
        for (std::size_t i = 0; i < 20; i += 2) {
            block[20 + i] = text[i + 1];
            block[20 + i + 1] = text[i];
        }
        return block;
    }
};

TEST(SpaceMapHistory, CopyWithTheMemberDisks)
{
    MemberDisks disks;
    SyslogCapture log;
    SpaceList list;
    list.add(volumeOnRaid5WithSpare());
    ASSERT_EQ(SpaceHistoryFileWrite(list.get()), 0);
    const std::vector<std::string> copies = historyCopies();
    ASSERT_EQ(copies.size(), 1u);
    // Cuts off the folder and its slash. What remains has 14 characters for "space_history_", 15
    // for the time stamp and 4 for ".xml", 33 in all.
    const std::string name = copies[0].substr(std::string(ZELK_SPACE_HISTORY_DIR).size() + 1);
    // "space_history_YYYYmmdd_HHMMSS.xml"
    EXPECT_EQ(name.size(), 14u + 15u + 4u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".xml");
    // The content can be compared with a fixed file because the time is in the name of the copy
    // and not in its text.
    EXPECT_EQ(firstDifference(readFile(copies[0]), golden("volume_raid5_spare_history.xml")), "")
        << readFile(copies[0]);
    expectWellFormed(copies[0]);
    // Neither the disk that cannot be identified nor the member without a disk fails the copy;
    // each leaves a line in the log and the write still returns 0.
    EXPECT_TRUE(log.waitFor("SmartFirmAndSerialRead failed"));
    EXPECT_TRUE(log.waitFor("failed to get disk info: [/dev/sdd5]"));
    // The history copy is still a map.
    Parsed p = parse(copies[0]);
    EXPECT_EQ(p.count, 1);
    struct stat st {};
    ASSERT_EQ(stat(ZELK_SPACE_HISTORY_DIR, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST(SpaceMapHistory, TheTwentyNewestCopiesStay)
{
    ylib_testing::makeDir(ZELK_SPACE_HISTORY_DIR, 0700);
    std::set<std::string> expected;
    // The names carry the seconds 00 to 24, so name order is age order. The write below adds a
    // 26th copy, and with twenty kept the six oldest, 00 to 05, have to go. Number 20 ends in
    // ".xml.tmp" and is counted and kept like the others.
    for (int i = 0; i < 25; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "space_history_20200101_0000%02d.xml%s", i,
                      i == 20 ? ".tmp" : "");
        writeFile(std::string(ZELK_SPACE_HISTORY_DIR) + "/" + name, "x");
        if (i >= 6)
            expected.insert(name);
    }
    // Not copies: other names, a name of only the prefix, a folder.
    writeFile("/etc/space/space_historx_1.xml", "x");
    writeFile("/etc/space/space_history", "x");
    writeFile("/etc/space/notes", "x");
    ylib_testing::makeDir("/etc/space/space_history_dir");
    SpaceList list;
    ASSERT_EQ(SpaceHistoryFileWrite(list.get()), 0);
    std::vector<std::string> copies;
    for (const std::string &n : folderNames(ZELK_SPACE_HISTORY_DIR))
        if (n.rfind("space_history_2020", 0) == 0)
            copies.push_back(n);
    EXPECT_EQ(std::set<std::string>(copies.begin(), copies.end()), expected);
    const std::vector<std::string> names = folderNames(ZELK_SPACE_HISTORY_DIR);
    for (const char *kept : {"space_historx_1.xml", "space_history", "notes", "space_history_dir"})
        EXPECT_NE(std::find(names.begin(), names.end(), kept), names.end()) << kept;
    // historyCopies() goes by the prefix alone, so it also returns the file and the folder that
    // pruning passes over: 19 old copies, the new one and these two make 22.
    EXPECT_EQ(historyCopies().size(), 20u + 2u); // the prefix-only file and the folder
    // The copy just written is the one without "_2020" in its name. The old ones hold just "x" and
    // would not pass as XML.
    for (const std::string &c : historyCopies())
        if (c.find("_2020") == std::string::npos && c.find(".xml") != std::string::npos)
            expectWellFormed(c);

    EXPECT_EQ(SpaceHistoryPrune("/etc/none"), -1);
    EXPECT_EQ(SpaceHistoryPrune(nullptr), -1);
}

TEST(SpaceMapFiles, MapCopyAndMetaUnderTheLockInTheirOrder)
{
    SpaceList list;
    list.add(volumeOnRaid5WithSpare());
    SPACE_META *metas = nullptr;
    // A value stands between double quotes on a line of its own, so a description with a double
    // quote or a line break cannot be stored, and those two rows are left out. A tab and single
    // quotes do no harm.
    const struct {
        const char *name, *reuse, *desc;
    } rows[] = {{"/dev/md2", "reuse-7", "family photos"},
                {"/dev/vg1/volume_1", "", "a \"quoted\" text"},
                {"/dev/vg1/volume_2", "", "line\nbreak"},
                {"/dev/vg1/volume_3", "", "tab\tand 'quote' ok"}};
    for (const auto &r : rows) {
        SPACE_META *m = SpaceMetaAlloc();
        ASSERT_NE(m, nullptr);
        std::snprintf(m->szName, sizeof m->szName, "%s", r.name);
        std::snprintf(m->szReuseSpaceId, sizeof m->szReuseSpaceId, "%s", r.reuse);
        std::snprintf(m->szDescription, sizeof m->szDescription, "%s", r.desc);
        ASSERT_EQ(SpaceMetaPush(&metas, m), 0);
    }
    // The owner frees the whole list at the end of the test, while metas stays usable as a plain
    // pointer to its head.
    std::unique_ptr<SPACE_META, void (*)(SPACE_META *)> owner(metas, SpaceMetaListFree);
    // Pushing a record that is already linked would tie the list into a ring, so the push refuses
    // it. The list must stay intact, as it is written and freed further down.
    EXPECT_EQ(SpaceMetaPush(&metas, metas->next), -1); // already in the list
    EXPECT_EQ(SpaceMetaPush(nullptr, metas), -1);

    SyslogCapture log;
    // With this mask a file asked for as 0644 would end up as 0640 and a folder of 0755 as 0750.
    // The modes checked below can come out right only if the writer sees to them itself, and the
    // second umask call shows that it left the caller's mask as it was.
    const mode_t before = umask(027);
    ASSERT_EQ(SpaceMapFilesWrite(list.get(), metas), 0);
    EXPECT_EQ(umask(before), 027u);
    EXPECT_EQ(firstDifference(readFile(ZELK_SPACE_MAP_FILE), golden("volume_raid5_spare.xml")), "");
    ASSERT_EQ(historyCopies().size(), 1u);
    expectWellFormed(historyCopies()[0]);
    EXPECT_EQ(readFile(ZELK_SPACE_META_FILE),
              "[/dev/md2]\n\t desc=\"family photos\"\n\t reuse_space_id=\"reuse-7\"\n"
              "[/dev/vg1/volume_3]\n\t desc=\"tab\tand 'quote' ok\"\n\t reuse_space_id=\"\"\n");
    // A record that is left out is logged by name and does not fail the write; the records around
    // it are still stored.
    EXPECT_TRUE(log.waitFor("space meta of [/dev/vg1/volume_1] left out"));
    EXPECT_TRUE(log.waitFor("space meta of [/dev/vg1/volume_2] left out"));
    for (const auto &[path, mode] : std::vector<std::pair<std::string, mode_t>>{
             {ZELK_SPACE_TMP_DIR, 0755}, {ZELK_SPACE_HISTORY_DIR, 0700},
             {ZELK_SPACE_MAP_FILE, 0644}, {ZELK_SPACE_META_FILE, 0644}}) {
        // lstat looks at the name itself, so a link put in place of a file would show up here
        // instead of the mode of its target.
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
        EXPECT_EQ(st.st_mode & 07777, mode) << path;
    }
    EXPECT_EQ(folderNames(ZELK_SPACE_TMP_DIR),
              (std::vector<std::string>{"space_mapping.xml", "space_meta.status"}));

    // The lock is free again: another process takes it at once.
    EXPECT_EQ(ylib_testing::inChild([] {
                  return YLIBCFileLock(YLIB_LOCK_SPACE | YLIB_LOCK_EX | YLIB_LOCK_NB, 0) == 0 ? 0 : 1;
              }),
              0);

    // A history copy that cannot be written fails the whole write after the
    // new map is in place; the meta file is then left as it was.
    const std::string oldMeta = readFile(ZELK_SPACE_META_FILE);
    // The copies have to go before the volume is mounted over the folder. Afterwards they would be
    // hidden, and the rmdir further down would fail because the folder is not empty.
    for (const std::string &c : historyCopies())
        ASSERT_EQ(unlink(c.c_str()), 0);
    {
        // Lives only in this block. The folder can be removed afterwards because the volume and
        // its filler are gone by then.
        const auto full = fullFolder(ZELK_SPACE_HISTORY_DIR);
        SpaceList other;
        other.add(unusedSpace());
        EXPECT_EQ(SpaceMapFilesWrite(other.get(), nullptr), -1);
        // The map is replaced before the history copy is tried, so a result of -1 does not mean
        // that nothing changed: map and meta file can be of different ages after it.
        EXPECT_EQ(readFile(ZELK_SPACE_MAP_FILE), golden("unused.xml"));
        EXPECT_EQ(readFile(ZELK_SPACE_META_FILE), oldMeta);
    }

    // A map that cannot be written: no history copy is tried.
    ASSERT_EQ(rmdir(ZELK_SPACE_HISTORY_DIR), 0);
    SpaceList bad;
    bad.add(makeSpace({.path = "/dev/md2", .reference = "/volume\x01"}));
    EXPECT_EQ(SpaceMapFilesWrite(bad.get(), metas), -1);
    // The folder was removed just before, so its absence shows that the write stopped at the map
    // and never came to the history copy.
    EXPECT_FALSE(exists(ZELK_SPACE_HISTORY_DIR));
    EXPECT_EQ(readFile(ZELK_SPACE_META_FILE), oldMeta);
}

TEST(SpaceMapFiles, WaitsForTheSpaceLock)
{
    // The pipe tells the parent when the child has the lock. Without it the writer could start
    // first and pass the test without waiting at all.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    ylib_testing::Child holder([&] {
        close(ready[0]);
        if (YLIBCFileLock(YLIB_LOCK_SPACE | YLIB_LOCK_EX, 10) != 0)
            return 1;
        (void)!write(ready[1], "x", 1);
        // Gives the writer in the parent a second in which it has to block. The marker file is
        // made before the unlock, so it exists whenever the lock can be had.
        sleep(1);
        // Written while the lock is held: the writer cannot have run yet.
        writeFile("/tmp/holder-done", "1");
        YLIBCFileUnlock(YLIB_LOCK_SPACE);
        return 0;
    });
    // The parent gives up its copy of the write end before it reads. If the child fails to get the
    // lock and exits without writing, the read then returns 0 and the test fails instead of
    // hanging.
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    SpaceList list;
    EXPECT_EQ(SpaceMapFilesWrite(list.get(), nullptr), 0);
    EXPECT_TRUE(exists("/tmp/holder-done"));
    EXPECT_EQ(holder.wait(), 0);
}

TEST(SpaceMapFailure, AFullFolderKeepsTheOldMap)
{
    ylib_testing::Volume small(ZELK_SPACE_TMP_DIR, 16384);
    // A mounted volume brings a mode of its own. A folder that others can write would be set aside
    // by the writer, and the full volume would not be tested.
    ASSERT_EQ(chmod(ZELK_SPACE_TMP_DIR, 0755), 0);
    ASSERT_EQ(SpaceMapFileWrite(nullptr), 0);
    const std::string old = readFile(ZELK_SPACE_MAP_FILE);
    SpaceList many;
    // Each record takes well over 100 bytes of XML, so 200 of them need more than 20000 bytes and
    // cannot fit into the 16384 of the volume.
    for (int i = 0; i < 200; ++i)
        many.add(makeSpace({.path = "/dev/md" + std::to_string(i),
                            .reference = "/volume" + std::to_string(i)}));
    EXPECT_EQ(SpaceMapFileWrite(many.get()), -1);
    EXPECT_EQ(readFile(ZELK_SPACE_MAP_FILE), old);
    EXPECT_EQ(folderNames(ZELK_SPACE_TMP_DIR), std::vector<std::string>{"space_mapping.xml"});
    // The meta file the same way.
    SPACE_META *metas = nullptr;
    for (int i = 0; i < 100; ++i) {
        SPACE_META *m = SpaceMetaAlloc();
        std::snprintf(m->szName, sizeof m->szName, "/dev/md%d", i);
        // Nothing here ends the string, so the field has to be longer than 400 bytes and still be
        // zero after them from SpaceMetaAlloc. A hundred such texts make 40000 bytes, again more
        // than the volume holds.
        std::memset(m->szDescription, 'd', 400);
        SpaceMetaPush(&metas, m);
    }
    EXPECT_EQ(SpaceMetaDump2File(metas), -1);
    // The failed dump leaves the list with its caller, who still has to free it.
    SpaceMetaListFree(metas);
    EXPECT_EQ(folderNames(ZELK_SPACE_TMP_DIR), std::vector<std::string>{"space_mapping.xml"});
}

TEST(SpaceMapFailure, PlantedLinksAreNotFollowed)
{
    writeFile("/etc/victim", "keep");
    // Both folders get the owner and modes the writers accept; otherwise they would be set aside
    // together with the links and the links would not be tried.
    ylib_testing::makeDir(ZELK_SPACE_TMP_DIR, 0755);
    ylib_testing::makeDir(ZELK_SPACE_HISTORY_DIR, 0700);
    std::vector<std::string> planted = {"/tmp/space/space_mapping.xml.tmp",
                                        "/tmp/space/space_meta.status.tmp"};
    // The temporary names of this second's copy and of the seconds after.
    const std::time_t now = std::time(nullptr);
    // The name of the copy depends on the second in which it is written, which the test cannot
    // know beforehand. Links for thirty seconds from now on, in local time as in the copy's name,
    // cover a slow run.
    for (std::time_t t = now; t < now + 30; ++t) {
        std::tm local {};
        localtime_r(&t, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
        planted.push_back(std::string("/etc/space/space_history_") + stamp + ".xml.tmp");
    }
    for (const std::string &p : planted)
        ASSERT_EQ(symlink("/etc/victim", p.c_str()), 0) << p;
    SpaceList list;
    list.add(unusedSpace());
    ASSERT_EQ(SpaceMapFilesWrite(list.get(), nullptr), 0);
    EXPECT_EQ(readFile("/etc/victim"), "keep");
    EXPECT_EQ(readFile(ZELK_SPACE_MAP_FILE), golden("unused.xml"));
    // The links have to be there still, neither written through nor replaced. The thirty in the
    // history folder are more than the twenty copies kept, so pruning must not take links for
    // copies either.
    for (const std::string &p : planted) {
        struct stat st {};
        ASSERT_EQ(lstat(p.c_str(), &st), 0) << p;
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << p;
    }
    // The history copy is a file of its own, next to the links.
    int files = 0;
    for (const std::string &c : historyCopies()) {
        struct stat st {};
        ASSERT_EQ(lstat(c.c_str(), &st), 0);
        // historyCopies() returns the planted links too, and lstat tells them from the one regular
        // file that is the new copy.
        if (S_ISREG(st.st_mode)) {
            ++files;
            expectWellFormed(c);
        }
    }
    EXPECT_EQ(files, 1);
}

TEST(SpaceMapFailure, AnUntrustedSpaceFolderIsSetAsideAndTheWritersUseTheirOwn)
{
    struct Case {
        const char *name;
        std::function<void()> make;
    } cases[] = {
        {"a link to a folder of root",
         [] {
             ylib_testing::makeDir("/tmp/elsewhere", 0755);
             ASSERT_EQ(symlink("/tmp/elsewhere", ZELK_SPACE_TMP_DIR), 0);
         }},
        {"a folder of another user", [] { ylib_testing::makeDir(ZELK_SPACE_TMP_DIR, 0755, 1000); }},
        {"a folder others can write", [] { ylib_testing::makeDir(ZELK_SPACE_TMP_DIR, 0777); }},
        {"a folder the group can write", [] { ylib_testing::makeDir(ZELK_SPACE_TMP_DIR, 0775); }},
        {"a file", [] { writeFile(ZELK_SPACE_TMP_DIR, "x"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the folder, the link target, the history and what an earlier
        // case set aside; otherwise the count of folders set aside would grow from case to case.
        // For a link, rm removes the link and not its target.
        run({"rm", "-rf", ZELK_SPACE_TMP_DIR, "/tmp/elsewhere", "/etc/space"});
        for (const std::string &aside : folderNames("/tmp"))
            if (aside.rfind("space.untrusted.", 0) == 0)
                run({"rm", "-rf", "/tmp/" + aside});
        c.make();
        // What was planted inside stays where it was, with the folder.
        struct stat planted {};
        // lstat does not follow the link, so nothing is planted in its target and the checks on
        // /tmp/elsewhere below stay meaningful. In a real folder the planted map gets the folder's
        // owner.
        const bool folder = lstat(ZELK_SPACE_TMP_DIR, &planted) == 0 && S_ISDIR(planted.st_mode);
        if (folder)
            writeFile(std::string(ZELK_SPACE_TMP_DIR) + "/space_mapping.xml", "planted\n", 0644,
                      planted.st_uid);
        SpaceList list;
        // The first call has to set the bad folder aside and make a new one. The three writers
        // after it must accept that folder as it is, which is why exactly one folder set aside is
        // expected at the end.
        EXPECT_EQ(ZELKSpaceTmpFolderCreate(), 0);
        EXPECT_EQ(SpaceMapFileWrite(list.get()), 0);
        EXPECT_EQ(SpaceMetaDump2File(nullptr), 0);
        EXPECT_EQ(SpaceMapFilesWrite(list.get(), nullptr), 0);
        struct stat st {};
        ASSERT_EQ(lstat(ZELK_SPACE_TMP_DIR, &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0755u);
        EXPECT_EQ(folderNames(ZELK_SPACE_TMP_DIR),
                  (std::vector<std::string>{"space_mapping.xml", "space_meta.status"}));
        // The planted map went away with its folder, so what is read here has to be the writer's
        // own.
        EXPECT_NE(readFile(ZELK_SPACE_MAP_FILE), "planted\n");
        EXPECT_FALSE(exists("/tmp/elsewhere/space_mapping.xml"));
        EXPECT_FALSE(exists("/tmp/elsewhere/space_meta.status"));
        int asideCount = 0;
        for (const std::string &aside : folderNames("/tmp"))
            asideCount += aside.rfind("space.untrusted.", 0) == 0 ? 1 : 0;
        EXPECT_EQ(asideCount, 1);
    }
    // Made by the writer, whatever the mask.
    run({"rm", "-rf", ZELK_SPACE_TMP_DIR});
    // A mask of 077 would turn a plain 0755 into 0700, and other users could not read the map. The
    // folder must still get 0755, and the caller's mask must be the same after the call.
    const mode_t before = umask(077);
    EXPECT_EQ(ZELKSpaceTmpFolderCreate(), 0);
    EXPECT_EQ(umask(before), 077u);
    struct stat st {};
    ASSERT_EQ(lstat(ZELK_SPACE_TMP_DIR, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

} // namespace
