/*
 * Checks the status file that records which layers lie on each storage space, the table of layer
 * types behind it, and the naming of logical volumes in a pool. The VSpaceStatus tests put lines
 * into the file with ZELKVirtualSpaceLayerSet or writeFile, look them up by key, space, reference
 * or layer path, and compare the error code a failed call leaves. They work on the status, archive
 * and lock files at fixed paths, so the steps inside a test build on each other and keep their
 * order. The VSpaceOps and PoolLVNames tests use only hashes and structures in memory.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "storage/internal/pool_lv_name.h"
#include "testing/support/fixtures/storage.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_devices.h"
#include "ylib_error.h"
#include "ylib_hash.h"
#include "zelk_lvm.h"
#include "zelk_pool_meta.h"
#include "zelk_space.h"
#include "zelk_vspace.h"

namespace {

using namespace ylib_testing;

const std::string kStatus = VSPACE_LAYER_STATUS_FILE;


// Owns the list ZELKVirtualSpaceLayerGet hands out through its last argument, so it is freed even
// when a failing ASSERT leaves the test early. Keep it a local that is not copied: two holders
// would free the same list twice.
struct EntryList {
    VSPACE_LAYER_ENTRY *p = nullptr;
    ~EntryList() { VirtualSpaceLayerEntryListFree(p); }
};

// Selects on the key alone; the null second criterion leaves the space out of the match. The
// callers pass a fresh Hash, which the getter fills through the address of its pointer.
int getByKey(const char *key, Hash &hash)
{
    VSPACE_LAYER_CRITERIA c{key, nullptr};
    return ZELKVirtualSpaceLayerGet(VSPACE_LAYER_STATUS_FILE, &c, &hash.p, nullptr);
}

int getBySpace(const char *space, Hash &hash)
{
    VSPACE_LAYER_CRITERIA c{nullptr, space};
    return ZELKVirtualSpaceLayerGet(VSPACE_LAYER_STATUS_FILE, &c, &hash.p, nullptr);
}

// Hands back the path as a string and the return code through rc, so a test can compare both. The
// zeroed buffer makes the result an empty string when a failing call writes nothing.
std::string layerPath(int type, const char *reference, const char *space, int *rc)
{
    VSPACE_PATH_CRITERIA c{reference, space};
    char out[128] = {};
    *rc = ZELKVirtualSpaceLayerPathGet(type, &c, out, sizeof out);
    return out;
}

TEST(VSpaceStatus, WriteReadAndRemoveRoundTripWithTheArchiveCopy)
{
    makeDir("/etc/space", 0700);
    Hash entry;
    // Set out of table order and with a key the file never carries.
    entry.set("REFERENCE", "/volume1").set("SNAPSHOT_ORG", "/dev/mapper/vol1-origin")
        .set("SPACE", "/dev/md2").set("FCACHE", "/dev/mapper/cachedev1").set("OTHER", "x");
    ASSERT_EQ(ZELKVirtualSpaceLayerSet("uuid-1", entry.p), 0);
    Hash second;
    second.set("SPACE", "/dev/vg1/volume_2").set("HA", "/dev/drbd0").set("REFERENCE", "/volume2");
    ASSERT_EQ(ZELKVirtualSpaceLayerSet("uuid-2", second.p), 0);

    // Items come out in a fixed order whatever the order of the set calls: SPACE first, then the
    // layers, REFERENCE last. OTHER is dropped, and the second key's line follows the first.
    const std::string expected =
        "uuid-1=\"SPACE:/dev/md2,FCACHE:/dev/mapper/cachedev1,SNAPSHOT_ORG:/dev/mapper/vol1-origin,"
        "REFERENCE:/volume1\"\n"
        "uuid-2=\"SPACE:/dev/vg1/volume_2,HA:/dev/drbd0,REFERENCE:/volume2\"\n";
    EXPECT_EQ(readFile(kStatus), expected);
    EXPECT_EQ(readFile(VSPACE_LAYER_ARCHIVE_FILE), expected);

    Hash byKey;
    ASSERT_EQ(getByKey("uuid-1", byKey), 0);
    EXPECT_STREQ(byKey.get("FCACHE"), "/dev/mapper/cachedev1");
    EXPECT_STREQ(byKey.get("REFERENCE"), "/volume1");
    EXPECT_EQ(byKey.get("OTHER"), nullptr);

    // The hash and the entry list are asked for in one call, so both come from the same line.
    Hash bySpace;
    EntryList list;
    VSPACE_LAYER_CRITERIA c{nullptr, "/dev/vg1/volume_2"};
    ASSERT_EQ(ZELKVirtualSpaceLayerGet(VSPACE_LAYER_STATUS_FILE, &c, &bySpace.p, &list.p), 0);
    EXPECT_STREQ(bySpace.get("HA"), "/dev/drbd0");
    // The nodes keep the order of the line. Only HA has a layer type; SPACE and REFERENCE describe
    // the entry and carry -1.
    std::vector<std::pair<int, std::string>> nodes;
    for (VSPACE_LAYER_ENTRY *n = list.p; n != nullptr; n = n->next)
        nodes.emplace_back(n->type, std::string(n->szName) + "=" + n->szValue);
    EXPECT_EQ(nodes, (std::vector<std::pair<int, std::string>>{
                         {-1, "SPACE=/dev/vg1/volume_2"},
                         {VSPACE_TYPE_HA, "HA=/dev/drbd0"},
                         {-1, "REFERENCE=/volume2"}}));

    int rc = 0;
    EXPECT_EQ(layerPath(VSPACE_TYPE_SNAPSHOT_ORG, "/volume1", nullptr, &rc), "/dev/mapper/vol1-origin");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(layerPath(VSPACE_TYPE_HA, nullptr, "/dev/vg1/volume_2", &rc), "/dev/drbd0");
    EXPECT_EQ(rc, 0);
    // Two failures are told apart: /volume1 has an entry without an HA layer, which gives
    // NOT_FOUND, while /volume9 has no entry at all, which gives MISSING.
    layerPath(VSPACE_TYPE_HA, "/volume1", nullptr, &rc);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_NOT_FOUND);
    layerPath(VSPACE_TYPE_HA, "/volume9", nullptr, &rc);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_MISSING);

    // The opposite direction: a layer's path leads back to the SPACE item of the line that holds
    // it. No line holds /dev/drbd9.
    char space[128] = {};
    EXPECT_EQ(ZELKVirtualSpaceLayerSpacePathGet("/dev/mapper/vol1-origin", space, sizeof space), 0);
    EXPECT_STREQ(space, "/dev/md2");
    EXPECT_EQ(ZELKVirtualSpaceLayerSpacePathGet("/dev/drbd9", space, sizeof space), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_MISSING);

    // szPath is the input and the layer paths are the output. The stale text shows that the old
    // value is overwritten; of FCACHE and SNAPSHOT_ORG the latter is on top, so both fields get
    // the same path.
    SPACE_INFO info{};
    std::strcpy(info.szPath, "/dev/md2");
    std::strcpy(info.szTopLayerPath, "stale");
    ASSERT_EQ(ZELKVirtualSpaceInfoCheck(&info), 0);
    EXPECT_STREQ(info.szTopLayerPath, "/dev/mapper/vol1-origin");
    EXPECT_STREQ(info.szSnapshotLayerPath, "/dev/mapper/vol1-origin");
    // A space without an entry is no failure. The call returns 0 and clears both fields, so the
    // paths just filled in for /dev/md2 do not stay behind.
    std::strcpy(info.szPath, "/dev/md9");
    ASSERT_EQ(ZELKVirtualSpaceInfoCheck(&info), 0);
    EXPECT_STREQ(info.szTopLayerPath, "");
    EXPECT_STREQ(info.szSnapshotLayerPath, "");

    // The last layers go: only SPACE and REFERENCE (and a key that is no
    // layer) are left, so the line goes, in the file and in its archive.
    ASSERT_NE(YLIBCSzHashRemoveKey(entry.p, "FCACHE"), nullptr);
    ASSERT_NE(YLIBCSzHashRemoveKey(entry.p, "SNAPSHOT_ORG"), nullptr);
    ASSERT_EQ(ZELKVirtualSpaceLayerSet("uuid-1", entry.p), 0);
    const std::string rest = "uuid-2=\"SPACE:/dev/vg1/volume_2,HA:/dev/drbd0,REFERENCE:/volume2\"\n";
    EXPECT_EQ(readFile(kStatus), rest);
    EXPECT_EQ(readFile(VSPACE_LAYER_ARCHIVE_FILE), rest);
    Hash gone;
    EXPECT_EQ(getByKey("uuid-1", gone), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_NOT_FOUND);
    // Removing a line that is not there is no failure.
    ASSERT_EQ(ZELKVirtualSpaceLayerSet("uuid-1", entry.p), 0);

    // A hash with no items at all is treated like one without layers: success, and no line for
    // uuid-3.
    Hash empty;
    EXPECT_EQ(ZELKVirtualSpaceLayerSet("uuid-3", empty.p), 0);
    EXPECT_EQ(readFile(kStatus), rest);
}

// The text stops right after u2's closing quote. Each kind of look-up must still get the whole
// last item, /volume3, and not lose its end to the handling of a newline.
TEST(VSpaceStatus, ALastLineWithoutNewlineKeepsItsReference)
{
    writeFile(kStatus, "u1=\"SPACE:/dev/md2,HA:/dev/drbd0,REFERENCE:/volume1\"\n"
                       "u2=\"SPACE:/dev/md3,FCACHE:/dev/mapper/cachedev3,REFERENCE:/volume3\"");
    int rc = 0;
    EXPECT_EQ(layerPath(VSPACE_TYPE_FCACHE, "/volume3", nullptr, &rc), "/dev/mapper/cachedev3");
    EXPECT_EQ(rc, 0);
    char space[128] = {};
    // The look-up accepts a reference as well as a layer's device path.
    ASSERT_EQ(ZELKVirtualSpaceLayerSpacePathGet("/volume3", space, sizeof space), 0);
    EXPECT_STREQ(space, "/dev/md3");
    // u1 ends with a newline and u2 does not, so the loop covers both shapes of line.
    for (const char *key : {"u1", "u2"}) {
        Hash h;
        ASSERT_EQ(getByKey(key, h), 0) << key;
        EXPECT_NE(h.get("REFERENCE"), nullptr) << key;
    }
    Hash h;
    ASSERT_EQ(getBySpace("/dev/md3", h), 0);
    EXPECT_STREQ(h.get("REFERENCE"), "/volume3");
}

TEST(VSpaceStatus, AnItemWithoutColonFailsTheReaders)
{
    writeFile(kStatus, "u1=\"SPACE:/dev/md2,BROKEN,REFERENCE:/volume1\"\n"
                       "u2=\"SPACE:/dev/md3,HA:/dev/drbd3,REFERENCE:/volume3\"\n");
    Hash h;
    EXPECT_EQ(getByKey("u1", h), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), VSPACE_ERR_BAD_ENTRY);
    Hash h2;
    EXPECT_EQ(getBySpace("/dev/md2", h2), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), VSPACE_ERR_BAD_ENTRY);
    // The entry of /volume3 is well formed, yet the look-up by reference meets the broken u1 line
    // and fails there instead of going on to u2.
    int rc = 0;
    layerPath(VSPACE_TYPE_HA, "/volume3", nullptr, &rc);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(YLIBCErrorGetCode(), VSPACE_ERR_BAD_ENTRY);
    // The look-up of a space by its layer passes over the broken line.
    char space[128] = {};
    EXPECT_EQ(ZELKVirtualSpaceLayerSpacePathGet("/dev/drbd3", space, sizeof space), 0);
    EXPECT_STREQ(space, "/dev/md3");
    // Here the check reports a failure, unlike for a space that simply has no entry.
    SPACE_INFO info{};
    std::strcpy(info.szPath, "/dev/md2");
    EXPECT_EQ(ZELKVirtualSpaceInfoCheck(&info), -1);
}

TEST(VSpaceStatus, UnknownKeysAndBadArguments)
{
    // A name the table does not know is read as a node of type -1 and never
    // counts as a layer.
    writeFile(kStatus, "u1=\"SPACE:/dev/md2,RAMDISK:/dev/ram0,REFERENCE:/volume1\"\n");
    EntryList list;
    VSPACE_LAYER_CRITERIA c{"u1", nullptr};
    ASSERT_EQ(ZELKVirtualSpaceLayerGet(VSPACE_LAYER_STATUS_FILE, &c, nullptr, &list.p), 0);
    ASSERT_NE(list.p, nullptr);
    ASSERT_NE(list.p->next, nullptr);
    EXPECT_STREQ(list.p->next->szName, "RAMDISK");
    EXPECT_EQ(list.p->next->type, -1);
    SPACE_INFO info{};
    std::strcpy(info.szPath, "/dev/md2");
    ASSERT_EQ(ZELKVirtualSpaceInfoCheck(&info), 0);
    EXPECT_STREQ(info.szTopLayerPath, "");

    // The writer does not count RAMDISK as a layer either. The existing u1 line is therefore
    // removed, which leaves an empty file, not a missing one.
    Hash h;
    h.set("SPACE", "/dev/md2").set("RAMDISK", "/dev/ram0").set("REFERENCE", "/volume1");
    ASSERT_EQ(ZELKVirtualSpaceLayerSet("u1", h.p), 0);
    EXPECT_EQ(readFile(kStatus), "");

    // The file is empty by now, so a look-up that found no entry would give MISSING. BAD_PARAM
    // shows that the unknown type 8, and then the lack of both reference and space, are refused as
    // arguments.
    int rc = 0;
    layerPath(8, "/volume1", nullptr, &rc);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    layerPath(VSPACE_TYPE_HA, nullptr, nullptr, &rc);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    // A value that would end the entry or split an item is refused.
    Hash bad;
    // A comma separates items: written as it is, this value would read back as HA:/dev/drbd0 and
    // an item x without a colon, which makes the readers fail with VSPACE_ERR_BAD_ENTRY.
    bad.set("SPACE", "/dev/md2").set("HA", "/dev/drbd0,x").set("REFERENCE", "/volume1");
    EXPECT_EQ(ZELKVirtualSpaceLayerSet("u1", bad.p), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);

    // With the file itself gone, reading by key gives the same code as an absent key, but the path
    // look-up reports VSPACE_ERR_STEP.
    std::remove(VSPACE_LAYER_STATUS_FILE);
    Hash none;
    EXPECT_EQ(getByKey("u1", none), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_NOT_FOUND);
    layerPath(VSPACE_TYPE_HA, "/volume1", nullptr, &rc);
    EXPECT_EQ(YLIBCErrorGetCode(), VSPACE_ERR_STEP);
}

TEST(VSpaceStatus, ALockFileOfAnotherUserOrAFifoIsReplacedByOneOfOurOwn)
{
    Hash h;
    h.set("SPACE", "/dev/md2").set("HA", "/dev/drbd0").set("REFERENCE", "/volume1");
    // Owned by user 1000 and writable by everyone. The writer must still succeed and leave a lock
    // file of root's own with mode 0600.
    writeFile(VSPACE_LAYER_LOCK_FILE, "", 0666, 1000, 1000);
    ASSERT_EQ(ZELKVirtualSpaceLayerSet("u1", h.p), 0);
    struct stat st {};
    // lstat looks at the object at the path itself and would not follow a symbolic link. The mask
    // 07777 drops the file type and keeps the permission, set-id and sticky bits.
    ASSERT_EQ(lstat(VSPACE_LAYER_LOCK_FILE, &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // A FIFO never blocks the reader: it is replaced like any file not ours.
    ASSERT_EQ(unlink(VSPACE_LAYER_LOCK_FILE), 0);
    // Opening a FIFO for reading normally waits until someone opens it for writing, so a plain
    // open here would hang the test.
    ASSERT_EQ(mkfifo(VSPACE_LAYER_LOCK_FILE, 0600), 0);
    Hash read;
    EXPECT_EQ(getByKey("u1", read), 0);
    EXPECT_STREQ(read.get("HA"), "/dev/drbd0");
    ASSERT_EQ(lstat(VSPACE_LAYER_LOCK_FILE, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(VSpaceStatus, ReadersShareTheLockAndAHeldLockFailsAfterItsTries)
{
    Hash h;
    h.set("SPACE", "/dev/md2").set("HA", "/dev/drbd0").set("REFERENCE", "/volume1");
    ASSERT_EQ(ZELKVirtualSpaceLayerSet("u1", h.p), 0);
    // flock belongs to the open file: a second open of our own is another
    // holder, as another process would be.
    int holder = open(VSPACE_LAYER_LOCK_FILE, O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // A shared lock lets the reader below in, but keeps out the writer, which needs the lock for
    // itself.
    ASSERT_EQ(flock(holder, LOCK_SH), 0);
    Hash shared;
    EXPECT_EQ(getByKey("u1", shared), 0);

    // Cleared so that the waits counted below come from the refused write alone.
    ylib_testing::clearTrace();
    {
        // Waits are skipped but still traced, so the test can add up their length without spending
        // it. The scope ends before the last write, which runs with real waits again.
        ylib_testing::TimedWaitsSkipped noWait;
        EXPECT_EQ(ZELKVirtualSpaceLayerSet("u1", h.p), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_LOCK_TIMEOUT);
    }
    // The holder was given 10 seconds (one wait in the kernel now, where
    // there were 200 pauses of 50 ms).
    const auto pauses = ylib_testing::tracedTimedWaits();
    // Lower bounds only: the 10,000,000 microseconds, 10 seconds, may be one wait or several.
    EXPECT_GE(pauses.count, 1u);
    EXPECT_GE(pauses.totalUs, 10'000'000u);
    // The same write succeeds once the holder lets go, so the held lock was what made it fail.
    ASSERT_EQ(flock(holder, LOCK_UN), 0);
    close(holder);
    EXPECT_EQ(ZELKVirtualSpaceLayerSet("u1", h.p), 0);
}

TEST(VSpaceOps, TableLookupsAndTopLayer)
{
    struct Row {
        int type;
        const char *name;
    };
    for (const Row &r : {Row{1, "FCACHE"}, Row{4, "HA"}, Row{2, "SNAPSHOT_ORG"}}) {
        EXPECT_STREQ(VSpaceOpNameGet(r.type), r.name);
        EXPECT_EQ(VSpaceOpTypeGet(r.name), r.type);
    }
    // The types are single bits, 1, 2 and 4, so 3 is a combination and has no name. Names match by
    // exact case, and SPACE is an item of the entry but no layer.
    EXPECT_EQ(VSpaceOpNameGet(3), nullptr);
    EXPECT_EQ(VSpaceOpTypeGet("fcache"), -1);
    EXPECT_EQ(VSpaceOpTypeGet("SPACE"), -1);

    // HA lies above FCACHE although its bit is higher than SNAPSHOT_ORG's.
    Hash h;
    h.set("SPACE", "/dev/md2").set("FCACHE", "/dev/mapper/c").set("HA", "/dev/drbd0");
    char out[128] = {};
    ASSERT_EQ(VSpaceOpTopPathGet(h.p, out, sizeof out), 0);
    EXPECT_STREQ(out, "/dev/drbd0");
    EXPECT_EQ(VSpaceOpLayerPathGet(h.p, VSPACE_TYPE_SNAPSHOT_ORG, out, sizeof out), -1);
    // The fill writes the snapshot path only when the hash has that layer, so the earlier text
    // stays. Clearing old values is done by ZELKVirtualSpaceInfoCheck, not here.
    SPACE_INFO info{};
    std::strcpy(info.szSnapshotLayerPath, "kept");
    ASSERT_EQ(VSpaceOpSpaceInfoFill(h.p, &info), 0);
    EXPECT_STREQ(info.szTopLayerPath, "/dev/drbd0");
    EXPECT_STREQ(info.szSnapshotLayerPath, "kept");
    // With all three layers present SNAPSHOT_ORG, type 2, wins over HA, type 4: the top is decided
    // by a set order, not by the highest number.
    h.set("SNAPSHOT_ORG", "/dev/mapper/vol1-origin");
    ASSERT_EQ(VSpaceOpTopPathGet(h.p, out, sizeof out), 0);
    EXPECT_STREQ(out, "/dev/mapper/vol1-origin");
    // Without a layer there is no top path; the space's own path is not used in its place.
    Hash bare;
    bare.set("SPACE", "/dev/md2");
    EXPECT_EQ(VSpaceOpTopPathGet(bare.p, out, sizeof out), -1);
}

TEST(PoolLVNames, VolumesLunsAndTheReservedArea)
{
    // The two functions are each other's reverse: the reference drops the underscore of the
    // volume's name. A name that is no volume reference gives nullopt.
    EXPECT_EQ(ylib::poollv::VolumeReferenceOf("volume_12"), "/volume12");
    EXPECT_EQ(ylib::poollv::VolumeLVNameOf("/volume12"), "volume_12");
    EXPECT_EQ(ylib::poollv::VolumeLVNameOf("iqn.lun"), std::nullopt);

    struct Case {
        const char *lvName;
        int rc;
        int type;
        const char *out;
    };
    LVM_LV_INFO lv{};
    ZELK_BLOCK block{};
    block.type = ZELK_SPACE_TYPE_ISCSI;
    std::strcpy(block.szReference, "lun-ref");
    // The block is a LUN in every row. volume_12 is still judged by its own name, while lv takes
    // type and reference from the block. The reserved area succeeds with type 0 and no output, and
    // thin_7 fails; "untouched" shows that neither wrote the buffer.
    for (const Case &k : {Case{"volume_12", 0, ZELK_SPACE_TYPE_VOLUME, "/volume12"},
                          Case{"lv", 0, ZELK_SPACE_TYPE_ISCSI, "lun-ref"},
                          Case{"zelk_vg_reserved_area", 0, 0, "untouched"},
                          Case{"thin_7", -1, 0, "untouched"}}) {
        std::strcpy(lv.szLVName, k.lvName);
        SPACE_POOL_LV_NAME_PARSE req{&block, &lv, "/dev/vg1"};
        char out[64] = "untouched";
        int type = 0;
        EXPECT_EQ(ZELKSpacePoolLVNameParse(&req, out, sizeof out, &type), k.rc) << k.lvName;
        EXPECT_EQ(type, k.type) << k.lvName;
        EXPECT_STREQ(out, k.out) << k.lvName;
    }
    std::strcpy(lv.szLVName, "lv");
    // The name lv says nothing by itself, so without a block there is no type or reference to
    // take.
    SPACE_POOL_LV_NAME_PARSE noBlock{nullptr, &lv, "/dev/vg1"};
    char out[64] = {};
    int type = 0;
    EXPECT_EQ(ZELKSpacePoolLVNameParse(&noBlock, out, sizeof out, &type), -1);
    // A LUN's name without a metadata store to look it up in.
    std::strcpy(lv.szLVName, "iscsi_0");
    SPACE_POOL_LV_NAME_PARSE lun{nullptr, &lv, "/dev/vg1"};
    EXPECT_EQ(ZELKSpacePoolLVNameParse(&lun, out, sizeof out, &type), -1);
}

TEST(PoolLVNames, ANewLunTakesTheFirstFreeNumber)
{
    std::vector<LVM_LV_INFO> lvs(5);
    // Numbers 0, 1 and 3 are taken, so 2 is the first gap. volume_1 is no LUN name and takes no
    // number.
    const char *names[] = {"iscsi_0", "volume_1", "iscsi_1", "iscsi_3", "iscsi_01"};
    // The list is chained through pointers into the vector, so the vector must not grow once the
    // links are set.
    for (size_t i = 0; i < lvs.size(); ++i) {
        std::strcpy(lvs[i].szLVName, names[i]);
        lvs[i].next = i + 1 < lvs.size() ? &lvs[i + 1] : nullptr;
    }
    EXPECT_EQ(ylib::poollv::FreeLunLVName(lvs.data()), "iscsi_2");
    EXPECT_EQ(ylib::poollv::FreeLunLVName(nullptr), "iscsi_0");
    // With iscsi_0 to iscsi_999 all in use the search gives up with nullopt instead of going on to
    // iscsi_1000.
    std::vector<LVM_LV_INFO> all(1000);
    for (size_t i = 0; i < all.size(); ++i) {
        std::snprintf(all[i].szLVName, sizeof all[i].szLVName, "iscsi_%zu", i);
        all[i].next = i + 1 < all.size() ? &all[i + 1] : nullptr;
    }
    EXPECT_EQ(ylib::poollv::FreeLunLVName(all.data()), std::nullopt);
}

}  // namespace
