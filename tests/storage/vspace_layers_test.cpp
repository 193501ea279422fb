// The three layer types through their real roads: the snapshot origin
// through dmsetup, the flash cache and high availability through the
// stand-ins of their run-time loaded libraries.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "storage/internal/vspace_layers.h"
#include "testing/support/fixtures/space_records.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/layer_libs.h"
#include "testing/support/standins/lvm_tools.h"
#include "testing/support/standins/standin_disks.h"
#include "ylib_error.h"
#include "zelk_flashcache_lib.h"
#include "zelk_vspace.h"

namespace {

using namespace ylib_testing;

// The defaults file marks snapshots and the SSD cache as supported, and the second file switches
// the origin on. EnableKeepsTheSettingWhileOneVolumeSucceeds later compares that second file byte
// for byte, so a change to its one line must be made there too.
void snapshotsOn()
{
    writeFile("/etc.defaults/zelkinfo.conf", "supportsnapshot=\"yes\"\nsupport_ssd_cache=\"yes\"\n");
    writeFile("/etc/zelkinfo.conf", "enable_snapshot_origin=\"yes\"\n");
    makeDir("/etc/space", 0700);
}

// The UUID of the single array becomes the key of the space's status line, and the number in the
// reference picks the target name: /volume1 leads to vol1-origin.
SpacePtr volumeOnMd2(const char *reference = "/volume1")
{
    return makeSpace({.path = "/dev/md2",
                      .reference = reference,
                      .arrays = {{.path = "/dev/md2", .uuid = "uuid-md2"}}});
}

// A missing path and an ordinary file both answer false. Since stat follows symbolic links, a link
// to a block node counts as one.
bool isBlockNode(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
}

// A missing status file and an empty one both read as "", so a test that must tell them apart has
// to look at the file itself.
std::string statusText()
{
    return ::access(VSPACE_LAYER_STATUS_FILE, F_OK) == 0 ? readFile(VSPACE_LAYER_STATUS_FILE) : "";
}

// Follows one origin through its life: created on the bare device, asked for again, then deleted.
// The status file, the archive file, the dmsetup calls and the paths inside the space record are
// compared at both ends, because they have to change together.
TEST(SnapshotOrigin, CreatedAndDeletedThroughTheLayerRoad)
{
    snapshotsOn();
    const StandinProgram dm = dmsetupStandin();
    addDisk("md2", 4096);
    // Table lines count 512-byte sectors, so 10 GiB is 10737418240 / 512 = 20971520, the length
    // expected in the create call below.
    setDiskSize("md2", 10ull << 30);
    SpacePtr space = volumeOnMd2();

    char out[128] = {};
    ASSERT_EQ(ZELKVirtualSpaceCreate(space.get(), VSPACE_TYPE_SNAPSHOT_ORG, nullptr, out, sizeof out), 0);
    // The key is the array's UUID. The items start with the space's own device, then its layer,
    // and end with the reference.
    const std::string line =
        "uuid-md2=\"SPACE:/dev/md2,SNAPSHOT_ORG:/dev/mapper/vol1-origin,REFERENCE:/volume1\"\n";
    EXPECT_EQ(statusText(), line);
    EXPECT_EQ(readFile(VSPACE_LAYER_ARCHIVE_FILE), line);
    // An assertion that ends the test, because the next lines index into the list.
    ASSERT_EQ(dm.calls().size(), 1u);
    EXPECT_EQ(dm.calls()[0].args, (std::vector<std::string>{"create", "vol1-origin"}));
    // The table reaches dmsetup on standard input and not as an argument: start sector, length,
    // target type, device underneath.
    EXPECT_EQ(dm.calls()[0].input, "0 20971520 snapshot-origin /dev/md2\n");
    EXPECT_TRUE(isBlockNode("/dev/mapper/vol1-origin"));
    EXPECT_STREQ(out, "/dev/mapper/vol1-origin");
    EXPECT_STREQ(space->szSnapshotLayerPath, "/dev/mapper/vol1-origin");
    EXPECT_STREQ(space->szTopLayerPath, "/dev/mapper/vol1-origin");

    // A space that has its origin is left alone.
    EXPECT_EQ(ZELKSpaceSnapshotOriginCreate(space.get(), "/dev/md2"), 0);
    // Still one call, so the second create returned success without running dmsetup.
    EXPECT_EQ(dm.calls().size(), 1u);

    // Deletion goes by the layer type alone; the target name comes from the space.
    ASSERT_EQ(ZELKVirtualSpaceDelete(space.get(), VSPACE_TYPE_SNAPSHOT_ORG, out, sizeof out), 0);
    ASSERT_EQ(dm.calls().size(), 2u);
    EXPECT_EQ(dm.calls()[1].args, (std::vector<std::string>{"remove", "vol1-origin"}));
    EXPECT_EQ(statusText(), "");
    EXPECT_EQ(readFile(VSPACE_LAYER_ARCHIVE_FILE), "");
    EXPECT_FALSE(isBlockNode("/dev/mapper/vol1-origin"));
    EXPECT_STREQ(space->szSnapshotLayerPath, "");
    // With no layer left, the path handed back is the space's own device again.
    EXPECT_STREQ(out, "/dev/md2");
}

// Covers the rule that turns a volume into a target name, then the refusals that must come before
// dmsetup is run, and last the size taken from a device in sectors.
TEST(SnapshotOrigin, TargetNamesSizesAndRefusals)
{
    // A name is accepted when /volume is followed by a number above zero and nothing else. So 12
    // passes, while 0, a missing number, 1x, 1/a and -3 give no target.
    struct Case {
        const char *volume;
        const char *path; // nullptr: no target
    } cases[] = {
        {"/volume1", "/dev/mapper/vol1-origin"}, {"/volume12", "/dev/mapper/vol12-origin"},
        {"/volume0", nullptr}, {"/volume", nullptr}, {"/volume1x", nullptr},
        {"/volume1/a", nullptr}, {"/volume-3", nullptr}, {"lv", nullptr},
    };
    for (const Case &c : cases) {
        char *path = ZELKSpaceSnapshotOriginPathGet(c.volume);
        // Null is turned into the word none on both sides, so a refused name can be compared and
        // printed like the others.
        EXPECT_EQ(path != nullptr ? std::string(path) : "none", c.path ? c.path : "none") << c.volume;
        // Also called with null for the refused names, so the release function has to accept it.
        SnapshotOriginPathFree(path);
    }

    const StandinProgram dm = dmsetupStandin();
    SyslogCapture log;
    SpacePtr unnamed = volumeOnMd2("/volume0");
    EXPECT_EQ(ZELKSpaceSnapshotOriginCreate(unnamed.get(), "/dev/md2"), -1);
    // Without a stored path resize answers 0, as there is nothing to do. Setting one makes the
    // call go on to parse /volume0 and fail there.
    std::snprintf(unnamed->szSnapshotLayerPath, 128, "/dev/mapper/vol0-origin");
    EXPECT_EQ(ZELKSpaceSnapshotOriginResize(unnamed.get(), "/dev/md2"), -1);
    EXPECT_TRUE(log.waitFor("Can't parse Volume /volume0"));
    EXPECT_EQ(ZELKSpaceSnapshotOriginDelete(unnamed.get()), -1);
    // A stored path that is not the volume's own target is never removed.
    SpacePtr other = volumeOnMd2("/volume1");
    // The volume's own target exists, so a missing device cannot be what makes the delete below
    // fail.
    addMapperTarget("vol1-origin", "0 8 snapshot-origin /dev/md2\n");
    std::snprintf(other->szSnapshotLayerPath, 128, "/dev/mapper/vg1-volume_1");
    EXPECT_EQ(ZELKSpaceSnapshotOriginDelete(other.get()), -1);
    // A refused delete also leaves the stored path as it was.
    EXPECT_STREQ(other->szSnapshotLayerPath, "/dev/mapper/vg1-volume_1");
    // None of the refusals so far got as far as running dmsetup.
    EXPECT_TRUE(dm.calls().empty());

    // A device whose 64-bit size request answers 0 is measured in sectors.
    addDisk("md3", 4096);
    setDiskSize("md3", 1ull << 30);
    // The disk still has its 1 GiB, but the 64-bit answer is 0, so the length has to come from the
    // sector count: 1073741824 / 512 = 2097152.
    setDiskSize64("md3", 0);
    SpacePtr third = makeSpace({.path = "/dev/md3", .reference = "/volume3"});
    ASSERT_EQ(ZELKSpaceSnapshotOriginCreate(third.get(), "/dev/md3"), 0);
    ASSERT_EQ(dm.calls().size(), 1u);
    EXPECT_EQ(dm.calls()[0].input, "0 2097152 snapshot-origin /dev/md3\n");
    // A device path that would change the table line is refused.
    SpacePtr fourth = makeSpace({.path = "/dev/md4", .reference = "/volume4"});
    // Pasted into the table, the space and the line break would end the line early and add "0 1
    // zero" as a second target line.
    EXPECT_EQ(ZELKSpaceSnapshotOriginCreate(fourth.get(), "/dev/md4 x\n0 1 zero"), -1);
    // The count stays at the one call made for md3.
    EXPECT_EQ(dm.calls().size(), 1u);
}

// A resize is three dmsetup steps in a fixed order: reload puts the new table in place, suspend
// stops the device, and resume brings it back with that table. A failing step ends the sequence,
// so the steps after it must not appear among the calls.
TEST(SnapshotOrigin, ResizeReloadsSuspendsResumesAndStopsAtTheFirstFailure)
{
    const StandinProgram dm = dmsetupStandin();
    addDisk("md2", 4096);
    setDiskSize("md2", 2ull << 30);
    // The old length of 100 sectors differs from the new one, so a table that was not replaced
    // would show.
    addMapperTarget("vol1-origin", "0 100 snapshot-origin /dev/md2\n");
    SpacePtr space = volumeOnMd2();
    // Set by hand, because no create ran in this test and resize does nothing for a space without
    // an origin path.
    std::snprintf(space->szSnapshotLayerPath, 128, "/dev/mapper/vol1-origin");

    ASSERT_EQ(ZELKSpaceSnapshotOriginResize(space.get(), "/dev/md2"), 0);
    std::vector<std::vector<std::string>> args;
    for (const ProgramCall &c : dm.calls())
        args.push_back(c.args);
    EXPECT_EQ(args, (std::vector<std::vector<std::string>>{
                        {"reload", "vol1-origin"}, {"suspend", "vol1-origin"}, {"resume", "vol1-origin"}}));
    // 2 GiB / 512 = 4194304 sectors. The new table is the input of the reload call.
    EXPECT_EQ(dm.calls()[0].input, "0 4194304 snapshot-origin /dev/md2\n");
    EXPECT_EQ(mapperTable("vol1-origin"), "0 4194304 snapshot-origin /dev/md2\n");
    // The target must not be left suspended, since input and output on a suspended device waits
    // until it is resumed.
    EXPECT_FALSE(mapperSuspended("vol1-origin"));

    SyslogCapture log;
    failDmsetup("suspend");
    EXPECT_EQ(ZELKSpaceSnapshotOriginResize(space.get(), "/dev/md2"), -1);
    // Three calls from the good resize plus reload and suspend from this one; a resume would have
    // made it six.
    ASSERT_EQ(dm.calls().size(), 5u);
    EXPECT_EQ(dm.calls()[4].args, (std::vector<std::string>{"suspend", "vol1-origin"}));
    EXPECT_TRUE(log.waitFor("Update size of snapshot-origin of /dev/md2 fail"));
    EXPECT_TRUE(log.waitFor("in executing: /sbin/dmsetup suspend vol1-origin"));

    // Nothing to do without an origin.
    space->szSnapshotLayerPath[0] = '\0';
    EXPECT_EQ(ZELKSpaceSnapshotOriginResize(space.get(), "/dev/md2"), 0);
    // The count is unchanged, so the 0 above came without running dmsetup.
    EXPECT_EQ(dm.calls().size(), 5u);
}

// A pool vg1 with the volumes volume_1, volume_2 and volume_0 (whose
// reference /volume0 names no target).
void writeThreeVolumeMap()
{
    // The map and the LVM state below describe the same pool and have to agree on the group, its
    // UUID, the device and the volume numbers.
    writeFile(ZELK_SPACE_MAP_FILE, poolMapText(1, "vg1-uuid", "/dev/md2", "uuid-md2", {"1", "2", "0"}));
    const LvmStandins tools = lvmStandins();
    (void)tools;
    // The UUIDs of the logical volumes become the keys of the status lines, since a pool volume is
    // identified by its logical volume and not by an array.
    setLvmState({.groups = {{.name = "vg1", .uuid = "vg1-uuid", .size = 1000}},
                 .physicals = {{"/dev/md2", "vg1"}},
                 .logicals = {{"vg1", "volume_1", "lv-uuid-1", 100, "/dev/md2"},
                              {"vg1", "volume_2", "lv-uuid-2", 100, "/dev/md2"},
                              {"vg1", "volume_0", "lv-uuid-0", 100, "/dev/md2"}}});
}

// Enable tries every volume and counts as failed only when there were volumes and none of them got
// an origin. The three-volume pool always holds one that cannot succeed, so the first enable on it
// shows partial success and the last one complete failure.
TEST(SnapshotOrigin, EnableKeepsTheSettingWhileOneVolumeSucceeds)
{
    snapshotsOn();
    const StandinProgram dm = dmsetupStandin();
    // No volumes at all: nothing failed.
    ASSERT_EQ(ZELKSpaceSnapshotOriginEnable(), 0);
    // With no space map there is no volume to work on, so success here means an empty walk and no
    // dmsetup run.
    EXPECT_TRUE(dm.calls().empty());
    writeThreeVolumeMap();
    // volume_1 and volume_2 get their origins while volume_0 fails, and the answer is still 0.
    ASSERT_EQ(ZELKSpaceSnapshotOriginEnable(), 0);
    EXPECT_EQ(readFile("/etc/zelkinfo.conf"), "enable_snapshot_origin=\"yes\"\n");
    // The failed volume_0 leaves no line behind.
    EXPECT_EQ(statusText(),
              "lv-uuid-1=\"SPACE:/dev/vg1/volume_1,SNAPSHOT_ORG:/dev/mapper/vol1-origin,REFERENCE:/volume1\"\n"
              "lv-uuid-2=\"SPACE:/dev/vg1/volume_2,SNAPSHOT_ORG:/dev/mapper/vol2-origin,REFERENCE:/volume2\"\n");

    // Disabling removes every origin and leaves the setting.
    ASSERT_EQ(ZELKSpaceSnapshotOriginDisable(), 0);
    EXPECT_EQ(statusText(), "");
    EXPECT_FALSE(isBlockNode("/dev/mapper/vol1-origin"));
    EXPECT_EQ(readFile("/etc/zelkinfo.conf"), "enable_snapshot_origin=\"yes\"\n");

    // With every volume failing the setting goes back.
    failDmsetup("create");
    // Now volume_1 and volume_2 fail as well, so no volume is left to keep the setting at yes.
    EXPECT_EQ(ZELKSpaceSnapshotOriginEnable(), -1);
    EXPECT_EQ(readFile("/etc/zelkinfo.conf"), "enable_snapshot_origin=\"no\"\n");
    EXPECT_EQ(statusText(), "");
}

// Path fill trusts only what stands under /dev/mapper: the volume needs the right reference, the
// right type and a real block node. The clean-up afterwards removes by name, whatever kind of file
// it finds, and leaves a marker that stops it from running again.
TEST(SnapshotOrigin, PathFillAndTheOncePerBootCleanUp)
{
    makeDir("/dev/mapper");
    addMapperTarget("vol1-origin", "");
    // The right name but an ordinary file: path fill must pass it over, while the clean-up must
    // still remove it.
    writeFile("/dev/mapper/vol2-origin", "not a node");
    addMapperTarget("vg1-volume_1", "");
    SPACE_INFO *head = nullptr;
    SpacePtr one = volumeOnMd2("/volume1");
    SpacePtr two = volumeOnMd2("/volume2");
    // It shares /volume1 with the first space, whose target exists, so only its type can keep the
    // path empty.
    SpacePtr lun = makeSpace({.path = "/dev/md5", .reference = "/volume1", .type = ZELK_SPACE_TYPE_ISCSI});
    // Release hands each record to the list. Pushing appends, which is why the checks below find
    // volume1 first, volume2 second and the LUN last.
    ZELKSpaceInfoPush(&head, one.release());
    ZELKSpaceInfoPush(&head, two.release());
    ZELKSpaceInfoPush(&head, lun.release());
    // Ownership is taken after the last push, because the first push changes the head from null.
    SpacePtr list(head);
    EXPECT_EQ(ZELKSpaceSnapshotOriginPathFill(head), 0);
    EXPECT_STREQ(head->szSnapshotLayerPath, "/dev/mapper/vol1-origin");
    EXPECT_STREQ(head->next->szSnapshotLayerPath, "");
    EXPECT_STREQ(head->next->next->szSnapshotLayerPath, "");
    EXPECT_EQ(ZELKSpaceSnapshotOriginPathFill(nullptr), -1);

    EXPECT_EQ(ZELKSpaceSnapshotOriginInit(), 0);
    EXPECT_NE(::access("/dev/mapper/vol1-origin", F_OK), 0);
    EXPECT_NE(::access("/dev/mapper/vol2-origin", F_OK), 0);
    // A mapper node whose name is not that of an origin survives the clean-up.
    EXPECT_TRUE(isBlockNode("/dev/mapper/vg1-volume_1"));
    struct stat st;
    // lstat does not follow links, so the check below proves that the marker itself is an ordinary
    // file and not a link to one.
    ASSERT_EQ(::lstat(SNAPSHOT_ORIGIN_MARKER, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Once per boot.
    addMapperTarget("vol3-origin", "");
    EXPECT_EQ(ZELKSpaceSnapshotOriginInit(), 0);
    // The marker from the first call makes the second one return 0 without touching this later
    // target.
    EXPECT_TRUE(isBlockNode("/dev/mapper/vol3-origin"));
}

// Free, buffered and cached memory of /proc/meminfo while the object lives.
class MemInfo {
public:
    // The argument is the sum of free, buffered and cached memory. For 2097152 (2 GiB) the file
    // says 1048576 free, 524288 buffers and 524288 cached, with twice the argument as the total.
    explicit MemInfo(unsigned long long kib)
    {
        writeFile("/tmp/meminfo.fixture", "MemTotal: " + std::to_string(kib * 2) + " kB\nMemFree: " +
                                              std::to_string(kib / 2) + " kB\nBuffers: " +
                                              std::to_string(kib / 4) + " kB\nCached: " +
                                              std::to_string(kib / 4) + " kB\n");
        // The bind mount puts the prepared file over the real one, so code that opens
        // /proc/meminfo reads it unchanged. If the mount fails the constructor throws, the
        // destructor does not run, and there is no mount to undo.
        if (::mount("/tmp/meminfo.fixture", "/proc/meminfo", nullptr, MS_BIND, nullptr) != 0)
            throw FixtureError("bind over /proc/meminfo");
    }
    // Without this the prepared figures would outlive the object and mounts would pile up where a
    // loop makes one object per row.
    ~MemInfo() { ::umount("/proc/meminfo"); }
};

// The limits and memory sizes in these tests are in KiB: 2^20 KiB make 1 GiB.
constexpr unsigned long long kGiBInKiB = 1ull << 20;

// The SSD has 100 GiB and the device to be cached 1 TiB, so it is the SSD's size that bounds the
// cache.
void cacheDevices()
{
    addDisk("sdq", 4096);
    setDiskSize("sdq", 100ull << 30);
    addDisk("md2", 4096);
    setDiskSize("md2", 1ull << 40);
}

// The limit is the smallest of three values: the SSD's size, the max_cache_gb setting, and what a
// share of the available memory can serve. Each row makes one of them the smallest.
TEST(FlashCacheLayer, TheCacheLimitOfSizesSettingsAndMemory)
{
    installLayerLib(LayerLib::FlashCache);
    cacheDevices();
    // The ratio says how many bytes of cache one byte of memory serves. With factor 8 a row has 2
    // GiB / 8 = 256 MiB to spend, and 256 MiB * 64 = 16 GiB. With ratio 1000 the default share of
    // 512 MiB would serve 500 GiB, so the SSD's 100 GiB decides.
    struct Case {
        const char *name;
        const char *defaults;
        unsigned long long memKiB;
        unsigned ratio;
        unsigned long long limitKiB;
    } cases[] = {
        {"the SSD's size", "", 64 * kGiBInKiB, 1000, 100 * kGiBInKiB},
        {"max_cache_gb", "max_cache_gb=\"50\"\n", 64 * kGiBInKiB, 1000, 50 * kGiBInKiB},
        {"a setting above the SSD", "max_cache_gb=\"500\"\n", 64 * kGiBInKiB, 1000, 100 * kGiBInKiB},
        // 2 GiB of memory and factor 4: what 512 MiB allows (ratio 64: 32 GiB).
        {"memory, default factor", "", 2 * kGiBInKiB, 64, 32 * kGiBInKiB},
        {"memory, factor 8", "mem_for_cache_factor=\"8\"\n", 2 * kGiBInKiB, 64, 16 * kGiBInKiB},
        {"memory enough", "", 2 * kGiBInKiB, 1000, 100 * kGiBInKiB},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("/etc.defaults/zelkinfo.conf", c.defaults);
        setFlashCacheRamRatio(c.ratio);
        // Made anew for each row and unmounted at the end of the pass, before the next row writes
        // its own figures.
        MemInfo mem(c.memKiB);
        EXPECT_EQ(ylib::vspace::FlashCacheMaxSizeGet("/dev/sdq", "/dev/md2"), c.limitKiB);
    }
    // No such disk was added, and a size that cannot be found gives a limit of 0.
    EXPECT_EQ(ylib::vspace::FlashCacheMaxSizeGet("/dev/sdz", "/dev/md2"), 0u);
    // The memory the cache needs is asked for in bytes.
    bool asked = false;
    // 107374182400 is 100 GiB in bytes, whereas the limit itself is in KiB. Searching backwards
    // from position 0 tests for a prefix.
    for (const std::string &line : flashCacheTrace())
        asked = asked || line.rfind("ZELKFlashCacheRamNeedGet 107374182400 4096 0", 0) == 0;
    EXPECT_TRUE(asked);
}

// Memory and ratio are those of the row that is cut to 32 GiB above. Here the function that counts
// memory is missing from the library, so the memory check is skipped with a log line and the SSD's
// 100 GiB stand.
TEST(FlashCacheLayer, ALibraryWithoutTheMemoryCountKeepsTheLimit)
{
    installLayerLib(LayerLib::FlashCacheWithoutRamNeed);
    cacheDevices();
    writeFile("/etc.defaults/zelkinfo.conf", "");
    setFlashCacheRamRatio(64);
    MemInfo mem(2 * kGiBInKiB);
    SyslogCapture log;
    EXPECT_EQ(ylib::vspace::FlashCacheMaxSizeGet("/dev/sdq", "/dev/md2"), 100 * kGiBInKiB);
    EXPECT_TRUE(log.waitFor("Failed to dlopen [ZELKFlashCacheRamNeedGet] of [/lib/libzelkflashcache.so]"));
}

// Without a stored configuration the layer's own create answers 0 and gives no path. The general
// create must take that for a failed step, or the status file would name a cache that does not
// exist.
TEST(FlashCacheLayer, NoConfigurationMakesNoPhantomCache)
{
    snapshotsOn();
    installLayerLib(LayerLib::FlashCache);
    SpacePtr space = volumeOnMd2();
    // Filled beforehand, so a create that wrote an empty string into the buffer would show as
    // well.
    char out[128] = "kept";
    VSPACE_CREATE_ARG arg{"/dev/md2", space.get(), nullptr};
    EXPECT_EQ(ylib::vspace::FlashCache_Create(&arg, out), 0);
    EXPECT_STREQ(out, "kept");
    EXPECT_EQ(ZELKVirtualSpaceCreate(space.get(), VSPACE_TYPE_FCACHE, nullptr, nullptr, 0), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), VSPACE_ERR_STEP);
    EXPECT_EQ(statusText(), "");
    EXPECT_TRUE(flashCaches().empty());
}

// Takes a cache from its stored configuration to a loaded device and a status line, then through
// two deletions: one of a layer the space does not have, which must change nothing, and one of the
// cache itself.
TEST(FlashCacheLayer, CreateWithTheStoredConfigurationThenDeleteTheCacheAndItsSSD)
{
    snapshotsOn();
    installLayerLib(LayerLib::FlashCache);
    cacheDevices();
    // Enough memory that it does not cut the cache, which therefore gets the SSD's full 100 GiB.
    MemInfo mem(64 * kGiBInKiB);
    // The configuration belongs to this space through the array UUID uuid-md2.
    setFlashCacheConfigs({{"ssd-uuid", "/dev/sdq", "uuid-md2", "/dev/md2", "/volume1"}});
    SpacePtr space = volumeOnMd2();
    char out[128] = {};
    ASSERT_EQ(ZELKVirtualSpaceCreate(space.get(), VSPACE_TYPE_FCACHE, nullptr, out, sizeof out), 0);
    EXPECT_STREQ(out, "/dev/mapper/cachedev1");
    EXPECT_EQ(flashCaches(), (std::vector<FlashCacheDevice>{
                                 {"/dev/mapper/cachedev1", "/dev/sdq", "/dev/md2", 100 * kGiBInKiB}}));
    EXPECT_EQ(statusText(),
              "uuid-md2=\"SPACE:/dev/md2,FCACHE:/dev/mapper/cachedev1,REFERENCE:/volume1\"\n");
    // The configuration's own words reach the create record.
    bool copied = false;
    // 104857600 is 100 GiB in KiB, the limit worked out for this SSD. Comparing the found position
    // with 0 ties the match to the start of the line.
    for (const std::string &line : flashCacheTrace())
        copied = copied || line.find("ZELKFlashCacheCreate /dev/sdq /dev/md2 104857600 0x5eed 128 = 0") == 0;
    EXPECT_TRUE(copied);

    // Deleting the snapshot origin, which the space does not carry, leaves
    // the cache loaded.
    EXPECT_EQ(ZELKVirtualSpaceDelete(space.get(), VSPACE_TYPE_SNAPSHOT_ORG, out, sizeof out), 0);
    EXPECT_EQ(flashCaches().size(), 1u);
    EXPECT_EQ(statusText(),
              "uuid-md2=\"SPACE:/dev/md2,FCACHE:/dev/mapper/cachedev1,REFERENCE:/volume1\"\n");

    // The SSD space /dev/sdq is no space of the map: its deletion finds
    // nothing to do, and the cache and its configuration go.
    ASSERT_EQ(ZELKVirtualSpaceDelete(space.get(), VSPACE_TYPE_FCACHE, out, sizeof out), 0);
    EXPECT_TRUE(flashCaches().empty());
    // The stored configuration has to go along with the device, since a create without an explicit
    // configuration starts from what is stored.
    EXPECT_TRUE(flashCacheConfigs().empty());
    EXPECT_EQ(statusText(), "");
}

// A change finds its configuration by the old array UUID and edits the reference or the UUID, as
// the flags say. A second configuration stands first in the list, so an edit of the wrong entry
// would show.
TEST(FlashCacheLayer, ChangeEditsThisSpacesConfiguration)
{
    installLayerLib(LayerLib::FlashCache);
    const FlashCacheConfig other{"ssd-a", "/dev/sdp", "uuid-md3", "/dev/md3", "/volume3"};
    const FlashCacheConfig mine{"ssd-b", "/dev/sdq", "uuid-md2", "/dev/md2", "/volume1"};
    setFlashCacheConfigs({other, mine});
    SpacePtr space = volumeOnMd2();
    // Builds the argument record in the order flags, space, old UUID, new UUID, reference.
    auto change = [&](int flags, const char *oldUUID, const char *newUUID, const char *reference) {
        VSPACE_CHANGE_ARG arg{flags, space.get(), oldUUID, newUUID, reference};
        return ylib::vspace::FlashCache_Change(&arg);
    };
    // The value 4 asks for neither the reference nor the UUID change. The call succeeds, and the
    // empty trace shows that the library was not used.
    EXPECT_EQ(change(4, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(flashCacheTrace().empty());

    ASSERT_EQ(change(VSPACE_CHANGE_REFERENCE, "uuid-md2", nullptr, "/volume9"), 0);
    FlashCacheConfig moved = mine;
    moved.reference = "/volume9";
    EXPECT_EQ(flashCacheConfigs(), (std::vector<FlashCacheConfig>{other, moved}));

    // Old and new UUID are equal, so deleting the old entry would delete the very configuration
    // that is to be kept. The trace is searched for such a delete.
    ASSERT_EQ(change(VSPACE_CHANGE_RAID_UUID, "uuid-md2", "uuid-md2", nullptr), 0);
    for (const std::string &line : flashCacheTrace())
        EXPECT_EQ(line.find("ZELKFlashCacheConfigDelete"), std::string::npos) << line;

    // A real change of UUID leaves one entry under the new UUID, which still carries the reference
    // set before.
    ASSERT_EQ(change(VSPACE_CHANGE_RAID_UUID, "uuid-md2", "uuid-new", nullptr), 0);
    FlashCacheConfig renamed = moved;
    renamed.raidUUID = "uuid-new";
    EXPECT_EQ(flashCacheConfigs(), (std::vector<FlashCacheConfig>{other, renamed}));

    // Refused, because a UUID change without a new UUID has nothing to write.
    EXPECT_EQ(change(VSPACE_CHANGE_RAID_UUID, "uuid-new", nullptr, nullptr), -1);
    // Refused, because no configuration has this UUID.
    EXPECT_EQ(change(VSPACE_CHANGE_REFERENCE, "uuid-unknown", nullptr, "/volume9"), -1);
}

// The search goes from a reference or a space path to the space, from there to the FCACHE path in
// the status file, and from the library's statistics for that path to the SSD, /dev/md101, which
// is then looked up in the space map.
TEST(FlashCacheLayer, TheSSDCacheSpaceIsFoundThroughItsCacheLayer)
{
    installLayerLib(LayerLib::FlashCache);
    writeFile(ZELK_SPACE_MAP_FILE,
              readFile(std::string(YLIB_TEST_DATA_DIR) + "/space_map/ssd_cache.xml"));
    writeFile(VSPACE_LAYER_STATUS_FILE,
              "uuid-md2=\"SPACE:/dev/md2,FCACHE:/dev/mapper/cachedev1,REFERENCE:/volume1\"\n");
    // This record joins the cache device of the status line to the SSD space of the map; the two
    // files alone do not connect them.
    setFlashCaches({{"/dev/mapper/cachedev1", "/dev/md101", "/dev/md2", 1024}});
    // A request holds the space path, the reference and the cache's own path in that order, and
    // each row fills one.
    struct Case {
        const char *name;
        SPACE_SSD_CACHE_REQUEST request;
    } cases[] = {
        {"by reference", {nullptr, "/volume1", nullptr}},
        {"by space path", {"/dev/md2", nullptr, nullptr}},
        {"by the cache's own path", {nullptr, nullptr, "/dev/md101"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SPACE_INFO *head = nullptr;
        ASSERT_EQ(ZELKSpaceSSDCacheInfoGet(&c.request, &head), 0);
        SpacePtr list(head);
        ASSERT_NE(head, nullptr);
        EXPECT_STREQ(head->szPath, "/dev/md101");
        EXPECT_EQ(head->type, ZELK_SPACE_TYPE_SSD_CACHE);
    }
    // Every statistics record the library gave is handed back to it.
    int got = 0, freed = 0;
    for (const std::string &line : flashCacheTrace()) {
        // A comparison counts as 1 or 0, so each matching line adds one.
        got += line.rfind("ZELKFlashCacheStatGet 6 /dev/mapper/cachedev1 = 1", 0) == 0;
        freed += line == "ZELKFlashCacheStatFree";
    }
    // Two and not three: the search by the cache's own path needs no statistics.
    EXPECT_EQ(got, 2);
    EXPECT_EQ(freed, 2);

    SPACE_INFO *head = nullptr;
    // With no search key at all the request is a bad parameter, unlike an unknown reference, which
    // is a search that finds nothing.
    SPACE_SSD_CACHE_REQUEST none{nullptr, nullptr, nullptr};
    EXPECT_EQ(ZELKSpaceSSDCacheInfoGet(&none, &head), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    SPACE_SSD_CACHE_REQUEST unknown{nullptr, "/volume7", nullptr};
    EXPECT_EQ(ZELKSpaceSSDCacheInfoGet(&unknown, &head), -1);
    // The failed searches leave the caller's pointer null, so there is nothing to free.
    EXPECT_EQ(head, nullptr);
}

// Which UUID names a space depends on its type and device: the path for a plain disk, the first
// array's UUID, the logical volume's UUID for a pool volume, or the group's for a pool. Where that
// source is missing the answer is null.
TEST(SpaceUUID, ByTypeAndDeviceKind)
{
    const LvmStandins tools = lvmStandins();
    setLvmState({.groups = {{.name = "vg1", .uuid = "vg1-uuid"}},
                 .logicals = {{"vg1", "volume_1", "lv-uuid-1", 100, "/dev/md2"}}});
    SpacePtr disk = makeSpace({.path = "/dev/sda3", .reference = "/volume1", .devKind = ZELK_SPACE_DEV_DISK});
    SpacePtr array = volumeOnMd2();
    SpacePtr noArray = makeSpace({.path = "/dev/md2", .reference = "/volume1"});
    SpacePtr poolVolume = makeSpace({.path = "/dev/vg1/volume_1", .reference = "/volume1", .poolPath = "/dev/vg1"});
    // The group exists in the LVM state but volume_8 does not, so asking for its UUID fails.
    SpacePtr unknownVolume = makeSpace({.path = "/dev/vg1/volume_8", .reference = "/volume8", .poolPath = "/dev/vg1"});
    SpacePtr pool = makeSpace({.path = "/dev/vg1", .reference = "/dev/vg1", .type = ZELK_SPACE_TYPE_POOL});
    // The pool's UUID is read from this attached group record; bareInPool goes without one and
    // gets no UUID.
    pool->pVG = makeVolumeGroup("/dev/vg1", "vg1-uuid");
    SpacePtr bareInPool = makeSpace({.path = "/dev/vg2", .type = ZELK_SPACE_TYPE_POOL});
    SpacePtr odd = makeSpace({.path = "/dev/md9", .type = 3});
    struct Case {
        const char *name;
        const SPACE_INFO *space;
        const char *uuid; // nullptr: none
    } cases[] = {
        {"a plain disk: its path", disk.get(), "/dev/sda3"},
        {"an array space: the first array's", array.get(), "uuid-md2"},
        {"without arrays", noArray.get(), nullptr},
        {"a pool volume: the logical volume's", poolVolume.get(), "lv-uuid-1"},
        {"an unknown logical volume", unknownVolume.get(), nullptr},
        {"a pool: its group's", pool.get(), "vg1-uuid"},
        {"a pool without group", bareInPool.get(), nullptr},
        {"an unknown type", odd.get(), nullptr},
        {"no space", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        char *uuid = ZELKSpaceUUIDGet(c.space);
        EXPECT_EQ(uuid != nullptr ? std::string(uuid) : "none", c.uuid ? c.uuid : "none") << c.name;
        // The caller owns the returned string. Freeing null is allowed, so the rows without a UUID
        // need no special case.
        std::free(uuid);
    }
}

// When high availability is not running the library must not even be opened, so its functions stay
// null and create fails on that. A marker file records the finding.
TEST(HaLayer, NotRunningOpensNothing)
{
    installLayerLib(LayerLib::Ha);
    writeFile("/etc.defaults/zelkinfo.conf", "support_ha=\"no\"\n");
    SpacePtr space = volumeOnMd2();
    SyslogCapture log;
    char out[128] = {};
    VSPACE_CREATE_ARG arg{"/dev/md2", space.get(), nullptr};
    EXPECT_EQ(ylib::vspace::HA_Create(&arg, out), -1);
    EXPECT_TRUE(log.waitFor("null function pointer."));
    EXPECT_TRUE(haTrace().empty());
    struct stat st;
    ASSERT_EQ(::lstat("/tmp/.ha.not.running", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ylib::vspace::HA_IsSupported(), 0);
}

// A failed start of the library must not be remembered as final. The first create fails in
// HAEnvPathInit, the next opens the library and starts it again, and from then on one start serves
// both create and delete.
TEST(HaLayer, AFailedInitIsTriedAgainAndTheLayerWorksThrough)
{
    installLayerLib(LayerLib::Ha);
    // This file marks high availability as running, so the load is attempted.
    writeFile("/tmp/.ha.running", "");
    SpacePtr space = volumeOnMd2();
    makeDir("/etc/space", 0700);
    forceLayerResult(LayerLib::Ha, "HAEnvPathInit", -1);
    SyslogCapture log;
    char out[128] = {};
    VSPACE_CREATE_ARG arg{"/dev/md2", space.get(), nullptr};
    EXPECT_EQ(ylib::vspace::HA_Create(&arg, out), -1);
    EXPECT_TRUE(log.waitFor("Failed to HAEnvPathInit."));
    clearLayerResult(LayerLib::Ha, "HAEnvPathInit");

    ASSERT_EQ(ZELKVirtualSpaceCreate(space.get(), VSPACE_TYPE_HA, nullptr, out, sizeof out), 0);
    EXPECT_STREQ(out, "/dev/drbd0");
    EXPECT_EQ(statusText(), "uuid-md2=\"SPACE:/dev/md2,HA:/dev/drbd0,REFERENCE:/volume1\"\n");
    ASSERT_EQ(ZELKVirtualSpaceDelete(space.get(), VSPACE_TYPE_HA, out, sizeof out), 0);
    EXPECT_TRUE(haSpaces().empty());
    // The second load shows that the library was opened afresh after the failed start. Create and
    // delete then follow without a third load.
    const std::vector<std::string> expected = {
        "load", "HAEnvPathInit = -1", "load", "HAEnvPathInit = 0",
        "ZELKHASpaceCreate /dev/md2 /dev/md2 = 0", "ZELKDrbdNameGet /dev/md2 128 = 0",
        "ZELKHASpaceDelete /dev/md2 = 0"};
    EXPECT_EQ(haTrace(), expected);
}

// Here the start function is missing altogether. Both calls fail, and two loads in the trace show
// that the first failure was not kept as an answer for the second.
TEST(HaLayer, ALibraryWithoutInitIsRefusedEachTime)
{
    installLayerLib(LayerLib::HaWithoutInit);
    writeFile("/tmp/.ha.running", "");
    SpacePtr space = volumeOnMd2();
    SyslogCapture log;
    char out[128] = {};
    VSPACE_CREATE_ARG arg{"/dev/md2", space.get(), nullptr};
    EXPECT_EQ(ylib::vspace::HA_Load(&arg, out), -1);
    EXPECT_EQ(ylib::vspace::HA_Load(&arg, out), -1);
    EXPECT_TRUE(log.waitFor("Failed to dlsym"));
    EXPECT_EQ(haTrace(), (std::vector<std::string>{"load", "load"}));
}

} // namespace
