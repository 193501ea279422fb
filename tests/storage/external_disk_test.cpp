#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/preload/control.h"
#include "testing/support/fixture.h"
#include "testing/support/log_lines.h"
#include "testing/support/sys_tree.h"
#include "ylib_error.h"
#include "zelk_disk.h"
#include "zelk_external_disk.h"

namespace {

using ylib_testing::SysTree;
using ylib_testing::SyslogCapture;
using ylib_testing::writeFile;

// Internal bay sdb; eSATA ports on bits 0 and 2 (sda... and sdc); USB on
// sdc and sdd; the SSD cache port on sde. A port multiplier on the eSATA
// port of bit 0 holds sdab and sdac.
const char kPortConf[] = "usbportcfg=\"0xC\"\n"
                         "esataportcfg=\"0x5\"\n"
                         "internalportcfg=\"0x2\"\n"
                         "cacheportcfg=\"0x10\"\n";

TEST(DiskPortClass, NamesToPortClassAndPathParse)
{
    writeFile(ZELK_PORT_CONF, kPortConf);
    SysTree sys;
    sys.addPortMultiplier(2, "/dev/sdab,/dev/sdac");
    struct Case {
        const char *path;
        DISK_PORT_TYPE port;
        int parsed; // ZELKDiskPathParse result
        DISK_PATH_INFO info;
    } cases[] = {
        {"/dev/sdc3", ZELK_PORT_ESATA, 0, {3, ZELK_DISK_TYPE_ESATA, 0, 3}},
        {"sdc", ZELK_PORT_ESATA, 0, {3, ZELK_DISK_TYPE_ESATA, 0, 0}},
        {"sdab", ZELK_PORT_ESATA_PM, 0, {2, ZELK_DISK_TYPE_EXPANSION, 1, 0}},
        {"/dev/sdac2", ZELK_PORT_ESATA_PM, 0, {3, ZELK_DISK_TYPE_EXPANSION, 1, 2}},
        // "sda" is only the beginning of "sdab" in the multiplier's list.
        {"sda", ZELK_PORT_ESATA, 0, {1, ZELK_DISK_TYPE_ESATA, 0, 0}},
        {"/dev/sdb", ZELK_PORT_INTERNAL, 0, {2, ZELK_DISK_TYPE_INTERNAL, 0, 0}},
        {"sdd1", ZELK_PORT_USB, 0, {4, ZELK_DISK_TYPE_USB, 0, 1}},
        {"sde", ZELK_PORT_CACHE, 0, {5, ZELK_DISK_TYPE_CACHE, 0, 0}},
        {"sdf", ZELK_PORT_NONE, 0, {6, ZELK_DISK_TYPE_INTERNAL, 0, 0}},
        {"zelkboot1", ZELK_PORT_BOOT, 0, {26, ZELK_DISK_TYPE_INTERNAL, 0, 1}},
        {"isda", ZELK_PORT_ISD, 0, {9, ZELK_DISK_TYPE_INTERNAL, 0, 0}},
        {"hda", ZELK_PORT_NOT_CLASSIFIED, -1, {}},
        // No letter names a bit: on no port, and no disk to parse.
        {"sd", ZELK_PORT_NONE, -1, {}},
        {"sd1", ZELK_PORT_NONE, -1, {}},
        {"/dev/sdA", ZELK_PORT_NONE, -1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ZELKExternalDiskPortCheck(c.path), c.port);
        DISK_PATH_INFO info{-7, -7, -7, -7};
        ASSERT_EQ(ZELKDiskPathParse(c.path, &info), c.parsed);
        if (c.parsed == 0) {
            EXPECT_EQ(info.diskIndex, c.info.diskIndex);
            EXPECT_EQ(info.diskType, c.info.diskType);
            EXPECT_EQ(info.pmIndex, c.info.pmIndex);
            EXPECT_EQ(info.partNum, c.info.partNum);
        }
    }
    EXPECT_EQ(ZELKExternalDiskPortCheck(nullptr), ZELK_PORT_NOT_CLASSIFIED);
    EXPECT_EQ(ZELKDiskPathParse(nullptr, nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
}

TEST(DiskPortClass, WithoutMultiplierListsAnESataDiskIsOnItsPort)
{
    writeFile(ZELK_PORT_CONF, kPortConf);
    SysTree sys; // no /sys/class/scsi_host at all
    EXPECT_EQ(ZELKExternalDiskPortCheck("sdab"), ZELK_PORT_ESATA);
    // A list of other disks, and one that runs past its last valid item.
    sys.addPortMultiplier(0, "/dev/sdca");
    sys.addPortMultiplier(1, "/dev/sdcb;/dev/sdab");
    EXPECT_EQ(ZELKExternalDiskPortCheck("sdab"), ZELK_PORT_ESATA);
    EXPECT_EQ(ZELKExternalDiskPortCheck("sdcb"), ZELK_PORT_ESATA_PM);
}

TEST(DiskPortClass, MissingUsbMaskIsReadAgainOnEveryCallThenKept)
{
    SyslogCapture log;
    writeFile(ZELK_PORT_CONF, "esataportcfg=\"0x4\"\n");
    EXPECT_EQ(ZELKExternalDiskPortCheck("sdc"), ZELK_PORT_NOT_CLASSIFIED);
    EXPECT_EQ(ZELKExternalDiskPortCheck("isda"), ZELK_PORT_NOT_CLASSIFIED);
    EXPECT_TRUE(ylib_testing::logLineHas(
        log, {"Get usbportcfg key from /etc.defaults/zelkinfo.conf Error"}));

    writeFile(ZELK_PORT_CONF, "usbportcfg=\"0x8\"\nesataportcfg=\"0x4\"\n");
    EXPECT_EQ(ZELKExternalDiskPortCheck("sdc"), ZELK_PORT_ESATA);
    EXPECT_EQ(ZELKExternalDiskPortCheck("sdd"), ZELK_PORT_USB);

    // Loaded once a USB mask is there: a later change does not show.
    writeFile(ZELK_PORT_CONF, "usbportcfg=\"0x4\"\n");
    EXPECT_EQ(ZELKExternalDiskPortCheck("sdc"), ZELK_PORT_ESATA);
    EXPECT_EQ(ZELKExternalDiskPortCheck("sdd"), ZELK_PORT_USB);
}

// ---- Unmounting ISO and network mounts ----

const char kMounts[] =
    "/dev/sda1 / ext4 rw 0 0\n"
    "//srv/share /volume1/homes/ann/remote cifs rw 0 0\n"
    "/volume1/iso/a.iso /volume1/homes/ann/iso\\040disc iso9660 ro 0 0\n"
    "/volume1/iso/b.iso /volume1/homes/ann/remote/inner udf ro 0 0\n"
    "/volume1/iso/c.iso /volume1/homes/anna/x iso9660 ro 0 0\n"
    "/dev/sdq1 /volume1/homes/ann/usb ext4 rw 0 0\n"
    "//srv/other /volume1/homes/ann cifs rw 0 0\n";

std::vector<std::string> removedPoints(const ylib_testing::StandinProgram &tool)
{
    std::vector<std::string> points;
    for (const auto &call : tool.calls()) {
        EXPECT_EQ(call.args.size(), 2u);
        if (call.args.size() == 2) {
            EXPECT_EQ(call.args[0], "--remove");
            points.push_back(call.args[1]);
        }
    }
    return points;
}

TEST(IsoRemoteUnmount, CollectsByTypeAndPlaceAndRemovesDeepestFirst)
{
    ylib_testing::MountTableLines table(kMounts);
    const unsigned all = 0x20 | 0x80 | 0x100;
    struct Case {
        const char *name;
        const char *path;
        unsigned mask;
        int mode;
        std::vector<std::string> removed;
    } cases[] = {
        {"the tree, inner mount first",
         "/volume1/homes/ann/",
         all,
         ZELK_UNMOUNT_TREE,
         {"/volume1/homes/ann/remote/inner", "/volume1/homes/ann/remote",
          "/volume1/homes/ann/iso disc", "/volume1/homes/ann"}},
        {"only ISO images", "/volume1/homes/ann", 0x80, ZELK_UNMOUNT_TREE,
         {"/volume1/homes/ann/iso disc"}},
        {"one point with a blank", "/volume1/homes/ann/iso disc", all, ZELK_UNMOUNT_ONE,
         {"/volume1/homes/ann/iso disc"}},
        {"one point, not what is below it", "/volume1/homes/ann/remote", all,
         ZELK_UNMOUNT_ONE, {"/volume1/homes/ann/remote"}},
        {"any other mode is one point", "/volume1/homes/ann/remote", all, 7,
         {"/volume1/homes/ann/remote"}},
        {"nothing mounted there", "/volume1/homes/bob", all, ZELK_UNMOUNT_TREE, {}},
        {"a name that only begins alike", "/volume1/homes/an", all, ZELK_UNMOUNT_TREE, {}},
        {"a mask without the three types", "/volume1/homes/ann", 0x8 | 0x1, ZELK_UNMOUNT_TREE,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(ZELK_STANDIN_CALLS);
        auto tool = ylib_testing::zelkmountStandin();
        EXPECT_EQ(ZELKFSIsoRemoteUnmount(c.path, c.mask, c.mode), 0);
        EXPECT_EQ(removedPoints(tool), c.removed);
    }
}

TEST(IsoRemoteUnmount, FirstFailedRemovalEndsTheWalk)
{
    SyslogCapture log;
    ylib_testing::MountTableLines table(kMounts);
    auto tool = ylib_testing::zelkmountStandin({"/volume1/homes/ann/remote"});
    EXPECT_EQ(ZELKFSIsoRemoteUnmount("/volume1/homes/ann", 0x1A0, ZELK_UNMOUNT_TREE), -1);
    EXPECT_EQ(removedPoints(tool), (std::vector<std::string>{"/volume1/homes/ann/remote/inner",
                                                             "/volume1/homes/ann/remote"}));
    EXPECT_TRUE(ylib_testing::logLineHas(log, {"Fail to umount /volume1/homes/ann/remote["}));
}

TEST(IsoRemoteUnmount, BadArguments)
{
    ylib_testing::MountTableLines table(kMounts);
    auto tool = ylib_testing::zelkmountStandin();
    YLIBCErrorSetCode(0);
    EXPECT_EQ(ZELKFSIsoRemoteUnmount(nullptr, 0x20, ZELK_UNMOUNT_TREE), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    const std::string longPath = "/" + std::string(4094, 'a');
    EXPECT_EQ(ZELKFSIsoRemoteUnmount(longPath.c_str(), 0x20, ZELK_UNMOUNT_TREE), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_NO_MEMORY);
    EXPECT_TRUE(tool.calls().empty());
}

} // namespace

namespace {

// Disks on the SoC's hosts: sdb on host1, sdk on host10, whose path only
// begins like host1's.
TEST(CardReader, DiskBelowTheReadersDevicePath)
{
    SysTree sys;
    for (char letter = 'a'; letter <= 'k'; ++letter)
        sys.addDisk({.name = std::string("sd") + letter, .host = SysTree::Host::Platform});
    struct Case {
        const char *file; // nullptr: no card-reader file
        const char *disk;
        int answer;
    } cases[] = {
        {"/devices/platform/host1\n", "sdb", 1},
        {"/devices/platform/host1\n", "sdk", 0},
        {"/devices/platform/host1/target1:0:0/1:0:0:0\n", "sdb", 1},
        {"/devices/platform/host1/\n", "sdb", 1},
        // Without its newline the line is still the whole path.
        {"/devices/platform/host1", "sdb", 1},
        {"/devices/platform/host1", "sdk", 0},
        {"/devices/platform/host10\nsecond line\n", "sdk", 1},
        // An empty line names no reader.
        {"\n", "sdb", 0},
        {"", "sdb", 0},
        {nullptr, "sdb", 0},
        {"/devices/platform/host1\n", "sdz", 0}, // no such disk
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file ? c.file : "(none)") + " " + c.disk);
        std::filesystem::remove(ZELK_CARD_READER_FILE);
        if (c.file)
            writeFile(ZELK_CARD_READER_FILE, c.file);
        EXPECT_EQ(DiskIsCardReader(c.disk), c.answer);
    }
    EXPECT_EQ(DiskIsCardReader(nullptr), 0);
}

TEST(PostfixNumber, FromTheDisksGuidThroughTheMap)
{
    writeFile(ZELK_USB_GUID_TABLE, "sdq=GUID-Q\nsdr=GUID-R\nsds=\n");
    writeFile(ZELK_ESATA_GUID_TABLE, "sdq=GUID-E\n");
    writeFile(ZELK_USB_POSTFIX_MAP, "1=GUID-OTHER\n3=GUID-Q\nbad=GUID-R\n");
    writeFile(ZELK_ESATA_POSTFIX_MAP, "2=GUID-E\n");
    SyslogCapture log;
    struct Case {
        const char *disk;
        int port;
        int result;
        int number;
        int code; // the error code afterwards (0: none set)
    } cases[] = {
        {"sdq", ZELK_PORT_USB, 0, 3, 0},
        {"sdq", ZELK_PORT_ESATA, 0, 2, 0},
        {"sdr", ZELK_PORT_USB, -1, -1, 0},             // its only key is no number
        {"sds", ZELK_PORT_USB, -1, -1, YLIB_ERR_NOT_FOUND}, // empty GUID
        {"sdt", ZELK_PORT_USB, -1, -1, YLIB_ERR_NOT_FOUND},
        {"sdq", ZELK_PORT_INTERNAL, -1, -1, 0},
        {nullptr, ZELK_PORT_USB, -1, 77, YLIB_ERR_BAD_PARAM},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.disk ? c.disk : "NULL") + " " + std::to_string(c.port));
        YLIBCErrorSetCode(0);
        int number = 77;
        EXPECT_EQ(ZELKDiskDevGetPostfixNumber(c.disk, &number, c.port), c.result);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(YLIBCErrorGetCode(), c.code);
    }
    EXPECT_TRUE(ylib_testing::logLineHas(log, {"DISK_PORT_TYPE unsupported 1"}));
    int number = 77;
    EXPECT_EQ(ZELKDiskGUIDGetPostfixNumber("GUID-OTHER", &number, ZELK_PORT_USB), 0);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(ZELKDiskGUIDGetPostfixNumber("GUID-NONE", &number, ZELK_PORT_USB), -1);
    EXPECT_EQ(number, -1);
    EXPECT_EQ(ZELKDiskGUIDGetPostfixNumber(nullptr, &number, ZELK_PORT_USB), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
}

} // namespace
