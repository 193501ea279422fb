// Placing services on data volumes: which volume a service's data goes to,
// its folder or default shared folder there, the move of its data when it
// changes volume, and the link under "/var/services" set last.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/support/fixtures/share_volumes.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/root/fixture.h"
#include "testing/support/sweeps/kill_sweep.h"
#include "ylib_error.h"
#include "ylib_fs.h"
#include "ylib_info.h"
#include "ylib_volume.h"
#include "zelk_mount_vol.h"
#include "zelk_service.h"
#include "zelk_share.h"

namespace {

using namespace ylib_testing;

// Four internal disk slots (sda to sdd), eSATA and USB ports; the download
// service supported.
constexpr const char *kDefaults =
    "maxdisks=\"4\"\ninternalportcfg=\"0xF\"\nesataportcfg=\"0x300\"\n"
    "usbportcfg=\"0xFF0000\"\nsupport_download=\"yes\"\n";

std::string LinkOf(const std::string &path)
{
    char buf[4096];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    return n < 0 ? std::string("(none)") : std::string(buf, static_cast<std::size_t>(n));
}

struct Stat {
    bool ok = false;
    struct stat st {};
};
Stat LstatResult(const std::string &path)
{
    Stat s;
    s.ok = ::lstat(path.c_str(), &s.st) == 0;
    return s;
}
bool IsDir(const std::string &path)
{
    const Stat s = LstatResult(path);
    return s.ok && S_ISDIR(s.st.st_mode);
}

void Link(const std::string &target, const std::string &service)
{
    makeDir(ZELK_SERVICE_LINK_DIR);
    ASSERT_EQ(::symlink(target.c_str(), (std::string(ZELK_SERVICE_LINK_DIR) + "/" + service).c_str()),
              0);
}

ZELKSERVICEINFO Record(int id)
{
    ZELKSERVICEINFO info;
    std::memset(&info, 0, sizeof info);
    EXPECT_GE(ZELKServiceSettingGet(id, &info), 0) << id;
    return info;
}

// Two internal volumes of 32 MiB (and a small third one) that the services
// may use, the accounts and an empty Samba configuration.
struct ServiceAppliance {
    ShareVolumes volumes{{{.number = 1}, {.number = 2}, {.number = 3, .bytes = 2 * kMiB}}};
    ServiceAppliance()
    {
        writeShareAccounts({});
        writeFile(YLIB_INFO_DEFAULTS_CONF, kDefaults);
        writeSmbConf("[global]\n\tworkgroup=WORKGROUP\n");
        writeFile("/etc/zelkinfo.conf", "hostname=\"box\"\n");
    }
};

TEST(ServicePlace, ByNameMatchesTheTableExactlyAndMakesEachKindOfFolder)
{
    ServiceAppliance fx;
    YLIBCErrorSetCode(kUntouchedCode);
    EXPECT_EQ(ZELKServiceShareSetByName("Photo"), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), kUntouchedCode) << "an unknown name has no code of its own";
    EXPECT_FALSE(getShare("photo"));
    EXPECT_EQ(LinkOf("/var/services/photo"), "(none)");
    EXPECT_EQ(ZELKServiceShareSetByName(nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);

    // Each service lands on the first volume: a default share (kind 1) with
    // its access, or a data folder (kinds 0 and 2) for uid 1024, gid 100.
    struct Row {
        const char *name;
        const char *path;
        const char *link;
        bool share;
        int fType;
        const char *write, *read;
    };
    const Row rows[] = {
        {"photo", "/volume1/photo", "photo", true, ZELKSHARE_FTYPE_RW, "admin", ""},
        {"surveillance", "/volume1/surveillance", "surveillance", true, ZELKSHARE_FTYPE_RO, "",
         "admin"},
        {"download", "/volume1/@download", "download", false, 0, nullptr, nullptr},
        {"mysql", "/volume1/@database/mysql", "mysql", false, 0, nullptr, nullptr},
        {"printer", "/volume1/@spool", "printer", false, 0, nullptr, nullptr},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(ZELKServiceShareSetByName(r.name), 0) << std::hex << YLIBCErrorGetCode();
        EXPECT_EQ(LinkOf(std::string("/var/services/") + r.link), r.path);
        ASSERT_TRUE(IsDir(r.path));
        if (r.share) {
            Share s = getShare(r.name);
            ASSERT_TRUE(s);
            EXPECT_STREQ(s->szPath, r.path);
            EXPECT_STREQ(s->szComment, "System default shared folder");
            EXPECT_EQ(s->fType, r.fType);
            EXPECT_STREQ(s->szWriteList, r.write);
            EXPECT_STREQ(s->szReadList, r.read);
        } else {
            const Stat s = LstatResult(r.path);
            EXPECT_EQ(s.st.st_uid, 1024u);
            EXPECT_EQ(s.st.st_gid, 100u);
            EXPECT_EQ(s.st.st_mode & 07777, 0755u);
            EXPECT_FALSE(getShare(r.name));
        }
    }
    // Placed again, each stays where its link already leads.
    writeFile("/volume1/@download/task", "kept");
    ASSERT_EQ(ZELKServiceShareSetById(ZELK_SERVICE_ID_DOWNLOAD), 0);
    EXPECT_EQ(readFile("/volume1/@download/task"), "kept");
}

TEST(ServicePlace, SameVolumeMovesNothingAndKeepsTheLink)
{
    ServiceAppliance fx;
    makeDir("/volume1/@download");
    writeFile("/volume1/@download/task", "queued");
    Link("/volume1/@download", "download");
    // A linked service folder without its share: the share is made, the
    // link stays.
    makeDir("/volume1/photo", 0777);
    writeFile("/volume1/photo/cat.jpg", "cat");
    Link("/volume1/photo", "photo");
    const Stat downloadLink = LstatResult("/var/services/download");
    const Stat photoLink = LstatResult("/var/services/photo");

    ASSERT_EQ(ZELKServiceSet(ZELK_SERVICE_ID_DOWNLOAD, "/volume1"), 0);
    ASSERT_EQ(ZELKServiceSet(ZELK_SERVICE_ID_PHOTO, "/volume1"), 0);

    EXPECT_EQ(readFile("/volume1/@download/task"), "queued");
    EXPECT_EQ(readFile("/volume1/photo/cat.jpg"), "cat");
    EXPECT_FALSE(IsDir("/volume2/@download"));
    Share photo = getShare("photo");
    ASSERT_TRUE(photo);
    EXPECT_STREQ(photo->szPath, "/volume1/photo");
    // Not rewritten: the very same links.
    EXPECT_EQ(LstatResult("/var/services/download").st.st_ino, downloadLink.st.st_ino);
    EXPECT_EQ(LstatResult("/var/services/photo").st.st_ino, photoLink.st.st_ino);
}

TEST(ServicePlace, AnotherVolumeTakesTheDataBeforeTheLinkFollows)
{
    ServiceAppliance fx;
    Volume usb("/volumeUSB1/usbshare", 8 * kMiB, "/dev/sdq1");
    // An internal volume takes the data through its "@tmp", a USB one
    // through "@tmp" of the folder the data goes into.
    struct Row {
        int id;
        const char *link, *from, *volume, *to, *staged;
    };
    const Row rows[] = {
        {ZELK_SERVICE_ID_DOWNLOAD, "download", "/volume1/@download", "/volumeUSB1/usbshare",
         "/volumeUSB1/usbshare/@download", "/volumeUSB1/usbshare/@tmp/@download"},
        {ZELK_SERVICE_ID_PGSQL, "pgsql", "/volume1/@database/pgsql", "/volume2",
         "/volume2/@database/pgsql", "/volume2/@tmp/pgsql"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.link);
        makeDir(r.from);
        writeFile(std::string(r.from) + "/a b", "data of " + std::string(r.link));
        writeFile(std::string(r.from) + "/sub/-rf", "deep");
        Link(r.from, r.link);

        ASSERT_EQ(ZELKServiceSet(r.id, r.volume), 0) << std::hex << YLIBCErrorGetCode();
        EXPECT_EQ(readFile(std::string(r.to) + "/a b"), "data of " + std::string(r.link));
        EXPECT_EQ(readFile(std::string(r.to) + "/sub/-rf"), "deep");
        EXPECT_FALSE(LstatResult(r.from).ok) << "the old folder goes";
        EXPECT_FALSE(LstatResult(r.staged).ok) << "nothing is left staged";
        EXPECT_EQ(LinkOf(std::string("/var/services/") + r.link), r.to);
    }
}

TEST(ServicePlace, DataLargerThanTheNewVolumesRoomMovesNothing)
{
    ServiceAppliance fx;
    makeDir("/volume1/@download");
    writeFile("/volume1/@download/big", std::string(3 * kMiB, 'b'));
    Link("/volume1/@download", "download");

    EXPECT_EQ(ZELKServiceSet(ZELK_SERVICE_ID_DOWNLOAD, "/volume3"), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), ZELK_SERVICE_ERR_NO_ROOM);
    EXPECT_EQ(readFile("/volume1/@download/big").size(), 3 * kMiB);
    EXPECT_EQ(LinkOf("/var/services/download"), "/volume1/@download");
    EXPECT_FALSE(LstatResult("/volume3/@download/big").ok);
    // A folder that cannot be made stops it before the move and the link.
    writeFile("/volume2/@download", "a file in the way");
    EXPECT_EQ(ZELKServiceSet(ZELK_SERVICE_ID_DOWNLOAD, "/volume2"), -1);
    EXPECT_EQ(readFile("/volume1/@download/big").size(), 3 * kMiB);
    EXPECT_EQ(LinkOf("/var/services/download"), "/volume1/@download");

    ZELKSERVICEINFO info = Record(ZELK_SERVICE_ID_DOWNLOAD);
    EXPECT_EQ(CheckTargetFolderSize("@download", nullptr, "/volume1", "/volume3"), 1);
    EXPECT_EQ(CheckTargetFolderSize("@download", "", "/volume1", "/volume2"), 0);
    EXPECT_EQ(CheckTargetFolderSize("", nullptr, "/volume1", "/volume2"), -1);
    EXPECT_EQ(ZELKServiceVolumeChange(&info, "/volume3"), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), ZELK_SERVICE_ERR_NO_ROOM);
}

TEST(ServicePlace, DatabaseServiceWithoutOldDataGetsOnlyItsFolder)
{
    ServiceAppliance fx;
    // Linked to a data folder that is gone: the record names volume 1.
    Link("/volume1/@database/mysql", "mysql");
    ZELKSERVICEINFO info = Record(ZELK_SERVICE_ID_MYSQL);
    ASSERT_STREQ(info.szVolume, "/volume1");
    ASSERT_EQ(info.linked, 0);

    ASSERT_EQ(ZELKServiceVolumeChange(&info, "/volume2"), 0) << std::hex << YLIBCErrorGetCode();
    const Stat database = LstatResult("/volume2/@database");
    ASSERT_TRUE(database.ok && S_ISDIR(database.st.st_mode));
    EXPECT_EQ(database.st.st_uid, 1024u);
    EXPECT_EQ(database.st.st_gid, 100u);
    EXPECT_EQ(database.st.st_mode & 07777, 0755u);
    const Stat mysql = LstatResult("/volume2/@database/mysql");
    ASSERT_TRUE(mysql.ok && S_ISDIR(mysql.st.st_mode));
    EXPECT_EQ(mysql.st.st_uid, 0u) << "made with the default owner";
    EXPECT_EQ(LinkOf("/var/services/mysql"), "/volume1/@database/mysql") << "no link changed";
    EXPECT_FALSE(LstatResult("/volume1/@database").ok);

    // A shared-folder service is left to the shared-folder code.
    ZELKSERVICEINFO photo = Record(ZELK_SERVICE_ID_PHOTO);
    EXPECT_EQ(ZELKServiceVolumeChange(&photo, "/volume2"), 0);
    EXPECT_FALSE(LstatResult("/volume2/photo").ok);
}

// A change killed between making "@database" on the new volume and handing
// it over left it root's: the next change of a database service gives it
// its owner, though it makes no folder.
TEST(ServicePlace, ADatabaseFolderLeftWithoutItsOwnerGetsItAtTheNextChange)
{
    ServiceAppliance fx;
    Link("/volume1/@database/mysql", "mysql");
    makeDir("/volume2/@database", 0755);
    ASSERT_EQ(LstatResult("/volume2/@database").st.st_uid, 0u);
    ZELKSERVICEINFO info = Record(ZELK_SERVICE_ID_MYSQL);
    ASSERT_EQ(ZELKServiceVolumeChange(&info, "/volume2"), 0) << std::hex << YLIBCErrorGetCode();
    const Stat database = LstatResult("/volume2/@database");
    EXPECT_EQ(database.st.st_uid, 1024u);
    EXPECT_EQ(database.st.st_gid, 100u);
    EXPECT_EQ(database.st.st_mode & 07777, 0755u);
}

// A volume node as the enumeration gives it.
std::unique_ptr<ZELKVOLINFOLIST> Node(const char *path, int type, int mounted, int writable,
                                      int fsType = ZELK_FS_EXT3)
{
    auto n = std::make_unique<ZELKVOLINFOLIST>();
    std::memset(n.get(), 0, sizeof *n);
    std::snprintf(n->szMountPath, sizeof n->szMountPath, "%s", path);
    n->type = type;
    n->isMounted = mounted;
    n->isWritable = writable;
    n->fsType = fsType;
    return n;
}

TEST(ServicePlace, DownloadTakesTheFirstUsableVolumeInListOrderUnlessItsDataIsElsewhere)
{
    ServiceAppliance fx;
    makeDir("/volumeUSB1/usbshare");
    makeDir("/volumeUSB2/usbshare");
    makeDir("/volumeSATA1/satashare");
    std::vector<std::unique_ptr<ZELKVOLINFOLIST>> nodes;
    nodes.push_back(Node("/volumeUSB1/usbshare", ZELK_VOLUME_USB, 1, 0));  // read-only
    nodes.push_back(Node("/volumeSATA1/satashare", ZELK_VOLUME_SATA, 0, 1)); // not mounted
    nodes.push_back(Node("/volumeUSB2/usbshare", ZELK_VOLUME_USB, 1, 1));
    nodes.push_back(Node("/volume1", ZELK_VOLUME_INTERNAL, 1, 1));
    for (std::size_t i = 0; i + 1 < nodes.size(); ++i)
        nodes[i]->pNext = nodes[i + 1].get();
    const ZELKVOLINFOLIST *list = nodes.front().get();

    ZELKSERVICEINFO download = Record(ZELK_SERVICE_ID_DOWNLOAD);
    ASSERT_EQ(download.volumeKinds, 13);
    char vol[ZELK_SERVICE_TEXT_SIZE] = "";
    ASSERT_EQ(ZELKServiceNewVolumeDecide(list, &download, vol, sizeof vol), 1);
    EXPECT_STREQ(vol, "/volumeUSB2/usbshare");

    // A service of internal volumes only passes the external ones by.
    ZELKSERVICEINFO spool = Record(ZELK_SERVICE_ID_SPOOL);
    ASSERT_EQ(ZELKServiceNewVolumeDecide(list, &spool, vol, sizeof vol), 1);
    EXPECT_STREQ(vol, "/volume1");

    // Data already on a volume wins, also on one that comes later.
    makeDir("/volume1/@download");
    ASSERT_EQ(ZELKServiceNewVolumeDecide(list, &download, vol, sizeof vol), 1);
    EXPECT_STREQ(vol, "/volume1");

    // No usable volume: 0 with 0x8300; a buffer too small is never cut.
    nodes[2]->isWritable = 0;
    nodes[3]->isMounted = 0;
    EXPECT_EQ(ZELKServiceNewVolumeDecide(list, &download, vol, sizeof vol), 0);
    EXPECT_EQ(YLIBCErrorGetCode(), ZELK_ERR_SHARE_VOL_INFO);
    nodes[2]->isWritable = 1;
    ::rmdir("/volume1/@download");
    char tiny[8] = "x";
    EXPECT_EQ(ZELKServiceNewVolumeDecide(list, &download, tiny, sizeof tiny), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BUFFER_SMALL);
    EXPECT_STREQ(tiny, "");
}

TEST(ServicePlace, MountedVolumesInEnumerationOrderSkipReadOnlyOnes)
{
    ServiceAppliance fx;
    fx.volumes.makeReadOnly(1);
    ZELKSERVICEINFO download = Record(ZELK_SERVICE_ID_DOWNLOAD);
    char vol[ZELK_SERVICE_TEXT_SIZE] = "";
    ASSERT_EQ(ZELKServiceNewVolumeGet(&download, vol, sizeof vol), 1)
        << std::hex << YLIBCErrorGetCode();
    EXPECT_STREQ(vol, "/volume2");
    ASSERT_EQ(ZELKServiceShareSetById(ZELK_SERVICE_ID_DOWNLOAD), 0);
    EXPECT_EQ(LinkOf("/var/services/download"), "/volume2/@download");

    // A volume whose space is not on internal disks only holds no service
    // data, unless the appliance crosses RAID over expansion units.
    std::unique_ptr<ZELKVOLINFOLIST> unknown = Node("/volume9", ZELK_VOLUME_INTERNAL, 1, 1);
    std::unique_ptr<ZELKVOLINFOLIST> two = Node("/volume2", ZELK_VOLUME_INTERNAL, 1, 1);
    std::unique_ptr<ZELKVOLINFOLIST> usb = Node("/volumeUSB1/usbshare", ZELK_VOLUME_USB, 1, 1);
    EXPECT_EQ(ZELKServiceVolumeAllowed(two.get()), 1);
    EXPECT_EQ(ZELKServiceVolumeAllowed(unknown.get()), 0);
    EXPECT_EQ(ZELKServiceVolumeAllowed(usb.get()), 1);
    writeFile(YLIB_INFO_DEFAULTS_CONF, std::string(kDefaults) + "supportraidcross=\"yes\"\n");
    EXPECT_EQ(ZELKServiceVolumeAllowed(unknown.get()), 1);
}

TEST(ServicePlace, PathsOutsideAVolumeAreRefusedBeforeAnythingIsMade)
{
    ServiceAppliance fx;
    const char *bad[] = {"/volume1/../etc", "/etc", "/volume1/", "volume1",
                         "/volume1/a-name-long-enough-to-overflow-the-link"};
    for (const char *vol : bad) {
        SCOPED_TRACE(vol);
        EXPECT_EQ(ZELKServiceSet(ZELK_SERVICE_ID_DOWNLOAD, vol), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    }
    EXPECT_FALSE(LstatResult("/etc/@download").ok);
    EXPECT_FALSE(LstatResult("/@download").ok);
    EXPECT_EQ(LinkOf("/var/services/download"), "(none)");
    EXPECT_EQ(ZELKServiceSet(ZELK_SERVICE_ID_DOWNLOAD, ""), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    EXPECT_EQ(ZELKServiceSet(99, "/volume1"), -1);
    EXPECT_EQ(ZELKServiceVolumeSet(nullptr, "/volume1/@x"), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
}

TEST(ServicePlace, RemovalTakesTheLinkedFolderOnlyBelowAVolume)
{
    ServiceAppliance fx;
    // The default share of a service that has none.
    ZELKSERVICEINFO photo = Record(ZELK_SERVICE_ID_PHOTO);
    EXPECT_EQ(ZELKServiceShareRemove(&photo), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), ZELK_ERR_SHARE_NOT_FOUND);
    EXPECT_EQ(ZELKServiceShareRemove(nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);

    // A placed service's default share is deleted with its data.
    ASSERT_EQ(ZELKServiceSet(ZELK_SERVICE_ID_PHOTO, "/volume1"), 0);
    writeFile("/volume1/photo/cat.jpg", "cat");
    photo = Record(ZELK_SERVICE_ID_PHOTO);
    EXPECT_EQ(ZELKServiceShareRemove(&photo), 0);
    EXPECT_FALSE(getShare("photo"));
    EXPECT_FALSE(LstatResult("/volume1/photo").ok);
    EXPECT_EQ(ZELKServiceShareRemove(&photo), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), ZELK_ERR_SHARE_NOT_FOUND);

    struct Row {
        const char *what;
        int id;
        const char *link, *target;
        int result;
        bool removed;
    };
    makeDir("/volume1/@download");
    writeFile("/volume1/@download/task", "x");
    makeDir("/volume1/@spool");
    makeDir("/volume1/keep");
    writeFile("/volume1/keep/file", "kept");
    const Row rows[] = {
        {"data folder", ZELK_SERVICE_ID_DOWNLOAD, "download", "/volume1/@download", 0, true},
        {"no link", ZELK_SERVICE_ID_MYSQL, nullptr, nullptr, 0, false},
        {"link leaving the volume", ZELK_SERVICE_ID_SPOOL, "printer", "/volume1/@spool/../keep",
         -1, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        if (r.link != nullptr)
            Link(r.target, r.link);
        ZELKSERVICEINFO info = Record(r.id);
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKServiceShareRemove(&info), r.result);
        if (r.result < 0) {
            EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
        }
        if (r.target != nullptr) {
            EXPECT_EQ(LstatResult(r.target).ok, !r.removed);
        }
    }
    EXPECT_EQ(readFile("/volume1/keep/file"), "kept");
}

// A service's data moved to another volume, killed at its renames, owner
// changes, removals and program starts (a spread of each), then set again:
// the volumes and links end as one unbroken move leaves them, the old data
// gone from the old volume's "@tmp" too. Killed while the old data is
// removed, the data stands whole at its new place and a copy set aside
// below "@tmp": the retry removes that copy. Swept both ways, the database
// service with the whole tree killed, the download service, whose move
// starts the ACL tool, with that helper killed alone.
TEST(ServicePlaceKillSweep, AMovedServiceEndsAsAnUnbrokenMoveWhenSetAgain)
{
    ServiceAppliance fx;
    const StandinProgram acl(ZELK_SHARE_ACL_TOOL, "exit 0\n");
    struct Row {
        int id;
        const char *link, *from;
        ylib_testing::Kill kill;
    };
    const Row rows[] = {
        {ZELK_SERVICE_ID_PGSQL, "pgsql", "/volume1/@database/pgsql", ylib_testing::Kill::wholeTree},
        {ZELK_SERVICE_ID_DOWNLOAD, "download", "/volume1/@download", ylib_testing::Kill::helperAlone},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.link);
        makeDir(std::string(r.from) + "/sub");
        writeFile(std::string(r.from) + "/a", "data of " + std::string(r.link));
        writeFile(std::string(r.from) + "/sub/b", "deep");
        Link(r.from, r.link);
        ylib_testing::Sweep sweep;
        sweep.folders = {"/volume1", "/volume2", ZELK_SERVICE_LINK_DIR};
        sweep.operation = [id = r.id] { return ZELKServiceSet(id, "/volume2") == 0 ? 0 : 1; };
        sweep.kill = r.kill;
        if (r.kill == ylib_testing::Kill::wholeTree)
            sweep.kinds = {{.call = "rename"}, {.call = "chown"}, {.call = "unlink"},
                           {.call = "start", .device = ""}};
        else
            sweep.kinds = {{.call = "start"}};
        sweep.maxPoints = 4;
        const ylib_testing::Result r2 = ylib_testing::runSweep(sweep);
        EXPECT_EQ(r2.differences, "");
        EXPECT_GT(r2.points, 0u);
        std::printf("%s: %u of %u points\n", r.link, r2.points, r2.counted);
        removeTree(r.from);
        ASSERT_EQ(::unlink((std::string(ZELK_SERVICE_LINK_DIR) + "/" + r.link).c_str()), 0);
    }
}

TEST(ServicePlace, SmallAnswers)
{
    struct Mask {
        int type, mask, want;
    };
    const Mask masks[] = {
        {0, 0, 0}, {3, 0, 0}, {0, 0x1, 1}, {1, 0x2, 1}, {2, 0x4, 1}, {4, 0x10, 1},
        {5, 0x20, 1}, {6, 0x40, 1}, {1, 0x1, 0}, {6, 0x3f, 0}, {3, 0x7f, -1}, {7, 0x1, -1},
        {-1, 0x1, -1},
    };
    for (const Mask &m : masks)
        EXPECT_EQ(ZELKServiceIFSTypeInMask(m.type, m.mask), m.want) << m.type << "/" << m.mask;

    makeDir("/srv/empty");
    makeDir("/srv/full/.hidden");
    writeFile("/srv/file", "");
    struct Empty {
        const char *path;
        int want, code;
    };
    const Empty empties[] = {
        {"/srv/empty", 1, kUntouchedCode}, {"/srv/full", 0, kUntouchedCode},
        {"/srv/file", 0, YLIB_ERR_PATH_NOT_DIR}, {"/srv/none", 0, YLIB_ERR_PATH_NOT_DIR},
        {"", 0, YLIB_ERR_BAD_PARAM},
    };
    for (const Empty &e : empties) {
        SCOPED_TRACE(e.path);
        YLIBCErrorSetCode(kUntouchedCode);
        EXPECT_EQ(ZELKServiceFolderIsEmpty(e.path), e.want);
        EXPECT_EQ(YLIBCErrorGetCode(), e.code);
    }
}

}  // namespace
