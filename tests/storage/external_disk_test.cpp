#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "storage/internal/disk_io.h"
#include "testing/preload/control.h"
#include "testing/support/compare/list_items.h"
#include "testing/support/compare/log_lines.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/loop_disk.h"
#include "testing/support/standins/standin_disks.h"
#include "testing/support/standins/sys_tree.h"
#include "ylib_error.h"
#include "ylib_fs.h"
#include "zelk_disk.h"
#include "zelk_external_disk.h"
#include "zelk_usb.h"

namespace {

using namespace ylib_testing;

// Internal bay sdb; eSATA ports on bits 0 and 2 (sda... and sdc); USB on
// sdc and sdd; the SSD cache port on sde. A port multiplier on the eSATA
// port of bit 0 holds sdab and sdac.
const char kPortsWithMultiplier[] = "usbportcfg=\"0xC\"\n"
                         "esataportcfg=\"0x5\"\n"
                         "internalportcfg=\"0x2\"\n"
                         "cacheportcfg=\"0x10\"\n";

// Bit 2 is set in both the USB mask 0xC and the eSATA mask 0x5, and sdc comes out as eSATA, so the
// eSATA mask wins. A disk named in a multiplier's list changes from the eSATA class to the
// multiplier class.
TEST(DiskPortClass, NamesToPortClassAndPathParse)
{
    writeFile(ZELK_PORT_CONF, kPortsWithMultiplier);
    SysTree sys;
    sys.addPortMultiplier(2, "/dev/sdab,/dev/sdac");
    struct Case {
        const char *path;
        DISK_PORT_TYPE port;
        int parsed; // ZELKDiskPathParse result
        // The values stand for disk index, type, multiplier index and partition. The index counts
        // letters from 1: sdc is 3, and sdab on the multiplier is 2 for its second letter. The 26
        // of zelkboot1 and the 9 of isda match the places of z and i in the alphabet.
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
        // None of the expected fields is -7, so a field the parser leaves unset cannot match by
        // chance.
        DISK_PATH_INFO info{-7, -7, -7, -7};
        ASSERT_EQ(ZELKDiskPathParse(c.path, &info), c.parsed);
        // Rows that fail to parse carry an empty record, which is not compared. The port class and
        // the parsing are separate answers: sdf is on no port and still parses as an internal
        // disk.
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
    writeFile(ZELK_PORT_CONF, kPortsWithMultiplier);
    SysTree sys; // no /sys/class/scsi_host at all
    // The first letter alone decides when no list names the disk: a is bit 0, which is set in the
    // eSATA mask.
    EXPECT_EQ(ZELKExternalDiskPortCheck("sdab"), ZELK_PORT_ESATA);
    // A list of other disks, and one that runs past its last valid item.
    sys.addPortMultiplier(0, "/dev/sdca");
    // A semicolon does not separate items, so reading stops after the first disk: sdcb is found on
    // the multiplier, and sdab stays an ordinary eSATA disk although its name is in the text.
    sys.addPortMultiplier(1, "/dev/sdcb;/dev/sdab");
    EXPECT_EQ(ZELKExternalDiskPortCheck("sdab"), ZELK_PORT_ESATA);
    EXPECT_EQ(ZELKExternalDiskPortCheck("sdcb"), ZELK_PORT_ESATA_PM);
}

TEST(DiskPortClass, MissingUsbMaskIsReadAgainOnEveryCallThenKept)
{
    SyslogCapture log;
    // Without the USB key no disk is classified, not even sdc, whose eSATA bit is given, or isda,
    // which needs no bit in the masks. The test has to begin with no masks loaded, or this file
    // would not be read.
    writeFile(ZELK_PORT_CONF, "esataportcfg=\"0x4\"\n");
    EXPECT_EQ(ZELKExternalDiskPortCheck("sdc"), ZELK_PORT_NOT_CLASSIFIED);
    EXPECT_EQ(ZELKExternalDiskPortCheck("isda"), ZELK_PORT_NOT_CLASSIFIED);
    EXPECT_TRUE(ylib_testing::logLineHas(
        log, {"Get usbportcfg key from /etc.defaults/zelkinfo.conf Error"}));

    // The failed load was not kept, so the completed file is picked up by the next call: 0x8 is
    // bit 3 for sdd and 0x4 is bit 2 for sdc.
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

// Turns the recorded calls of the mount tool into the list of removed points, in call order. A
// call whose removal failed is in the list too, since it was made.
std::vector<std::string> removedPoints(const ylib_testing::StandinProgram &tool)
{
    std::vector<std::string> points;
    for (const auto &call : tool.calls()) {
        // The count is checked without ending the function, as a fatal check cannot be used where
        // a value is returned; the test on the size below then keeps the indexing within the
        // arguments.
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
    // 0x80 alone selects the iso9660 mount and leaves out the udf one; the three bits together
    // take in iso9660, udf and cifs. The ext4 mount below the same folder stays in every row.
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
        // The calls are recorded on disk, so those of the row before have to go first or they
        // would be counted for this row.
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
    // 0x1A0 is 0x100 + 0x80 + 0x20, the same three types as above. The inner mount goes, "remote"
    // fails, and the ISO image and the folder's own mount are not tried.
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
    // The slash and 4094 letters make 4095 characters, or 4096 bytes with the terminator. This
    // path is refused with another code than the null one, and before any removal is tried.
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
    // Each disk gets the next host, counted from 0, so eleven disks are needed to reach sdk on
    // host10.
    for (char letter = 'a'; letter <= 'k'; ++letter)
        sys.addDisk({.name = std::string("sd") + letter, .host = SysTree::Host::Platform});
    // The line in the file has to match the disk's device path up to the end of a component. As a
    // plain text prefix "host1" would take in host10 and with it sdk, and an empty line would
    // match every disk.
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
        // Clearing the file for every row lets the rows with a null file run without one, whatever
        // the row before wrote.
        std::filesystem::remove(ZELK_CARD_READER_FILE);
        if (c.file)
            writeFile(ZELK_CARD_READER_FILE, c.file);
        EXPECT_EQ(DiskIsCardReader(c.disk), c.answer);
    }
    EXPECT_EQ(DiskIsCardReader(nullptr), 0);
}

TEST(PostfixNumber, FromTheDisksGuidThroughTheMap)
{
    // The lookup takes two steps: the table of the port type gives the disk's GUID, then the map
    // of that type is searched for the GUID and its key is the number. For sdq on USB that is
    // GUID-Q and 3, on eSATA GUID-E and 2.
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
        // Not each failure sets a code: a GUID without a usable number and an unsupported port
        // leave it at 0, so a caller must go by the result. A null disk leaves the number at 77,
        // while the other failures set it to -1.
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
    // Alone, and in one listing, which parses each map once for all the
    // disks it asks about.
    for (const bool inListing : {false, true}) {
        SCOPED_TRACE(inListing ? "in a listing" : "alone");
        // The cache is created for the second round alone and lives until the end of that round,
        // so all rows in it share one listing.
        std::optional<ylib::disk::DiskReadCache> listing;
        if (inListing)
            listing.emplace();
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.disk ? c.disk : "NULL") + " " + std::to_string(c.port));
            // The code outlasts a call, so it is cleared first; otherwise a row that expects 0
            // would see the code of an earlier row.
            YLIBCErrorSetCode(0);
            int number = 77;
            EXPECT_EQ(ZELKDiskDevGetPostfixNumber(c.disk, &number, c.port), c.result);
            EXPECT_EQ(number, c.number);
            EXPECT_EQ(YLIBCErrorGetCode(), c.code);
        }
    }
    EXPECT_TRUE(ylib_testing::logLineHas(log, {"DISK_PORT_TYPE unsupported 1"}));
    int number = 77;
    // Starting from a GUID skips the disk table, so just the map is searched.
    EXPECT_EQ(ZELKDiskGUIDGetPostfixNumber("GUID-OTHER", &number, ZELK_PORT_USB), 0);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(ZELKDiskGUIDGetPostfixNumber("GUID-NONE", &number, ZELK_PORT_USB), -1);
    EXPECT_EQ(number, -1);
    EXPECT_EQ(ZELKDiskGUIDGetPostfixNumber(nullptr, &number, ZELK_PORT_USB), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
}

// ---- Port enumerations ----

TEST(DiskPortEnum, DisksOfAPortTypeSortedAndAsBlankSeparatedText)
{
    // The disks are added in no sorted order, and sdf belongs to no mask, so the lists below show
    // both the sorting and the filtering.
    writeFile(ZELK_PORT_CONF, kPortsWithMultiplier);
    SysTree sys;
    for (const char *name : {"sde", "sdd", "sdc", "sdb", "sda", "sdf", "isda", "zelkboot"})
        sys.addDisk({.name = name});
    SyslogCapture log;
    struct Case {
        int port;
        std::vector<std::string> names; // sorted, after the item already there
        const char *text;
    } cases[] = {
        {ZELK_PORT_ESATA, {"sda", "sdc", "zz"}, "sda sdc "},
        {ZELK_PORT_INTERNAL, {"sdb", "zz"}, "sdb "},
        {ZELK_PORT_USB, {"sdd", "zz"}, "sdd "},
        {ZELK_PORT_CACHE, {"sde", "zz"}, "sde "},
        {ZELK_PORT_ESATA_PM, {"zz"}, ""},
        {ZELK_PORT_ISD, {"isda", "zz"}, "isda "},
        {ZELK_PORT_BOOT, {"zelkboot", "zz"}, "zelkboot "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.port);
        PYLIBSZLIST list = YLIBCSzListAlloc(512);
        ASSERT_NE(list, nullptr);
        // The enumeration adds to the list it is given and sorts the whole of it: "zz" was there
        // first and ends up last.
        ASSERT_GE(YLIBCSzListPush(&list, "zz"), 0);
        EXPECT_EQ(ZELKExternalDiskPortEnum(c.port, &list), 0);
        EXPECT_EQ(ylib_testing::listItems(list), c.names);
        YLIBCSzListFree(list);
        // A port type without disks must still overwrite this text with an empty one, as the
        // multiplier row shows. In a filled text each name, the last included, is followed by a
        // blank.
        char text[64] = "untouched";
        EXPECT_EQ(ZELKExternalDiskPortEnumSimple(c.port, text, sizeof text), 0);
        EXPECT_STREQ(text, c.text);
    }
    // Text that does not fit is cut, and stays terminated.
    char small[6];
    // Five characters and the terminator fit, which cuts the second name after "s". The result is
    // 0 all the same, so the caller has to bring enough room.
    EXPECT_EQ(ZELKExternalDiskPortEnumSimple(ZELK_PORT_ESATA, small, sizeof small), 0);
    EXPECT_STREQ(small, "sda s");

    PYLIBSZLIST list = YLIBCSzListAlloc(512);
    // Only the types with a name pattern can be listed; sdf (on no port) is
    // never listed.
    for (int port : {0, static_cast<int>(ZELK_PORT_NONE)}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(ZELKExternalDiskPortEnum(port, &list), -1);
        EXPECT_EQ(list->nItem, 0);
    }
    EXPECT_TRUE(ylib_testing::logLineHas(log, {"disk port type doesn't exist"}));
    EXPECT_EQ(ZELKExternalDiskPortEnum(ZELK_PORT_USB, nullptr), -1);
    EXPECT_TRUE(ylib_testing::logLineHas(log, {"device name list can not be NULL"}));
    EXPECT_EQ(ZELKExternalDiskPortEnumSimple(ZELK_PORT_USB, nullptr, 16), -1);
    EXPECT_TRUE(ylib_testing::logLineHas(log, {"return buf can not be NULL"}));
    EXPECT_EQ(ZELKExternalDiskPortEnumSimple(9, small, sizeof small), -1);
    YLIBCSzListFree(list);
}

// ---- USB and eSATA device tables ----

const char kUsbEnumTable[] = "usb1=/proc/bus/usb/001/001\n"
                             "sdc=/proc/bus/usb/001/003\n"
                             "sdq=/proc/bus/usb/001/003\n"
                             "sdm=/proc/bus/usb/001/004\n"
                             "lp0=/proc/bus/usb/002/004\n"
                             "\n"
                             "s=/proc/bus/usb/002/005\n"
                             "ip0=/proc/bus/usb/002/004\n"
                             "hid0=/proc/bus/usb/001/001\n";

// The names a filled buffer holds, each checked to lie inside it.
std::vector<std::string> enumeratedNames(char **names, int count, int cbBuf)
{
    // The buffer begins with one pointer for each name and holds the characters behind them, so
    // each pointer has to lead past the pointers and stay before the end of the buffer.
    std::vector<std::string> got;
    const char *begin = reinterpret_cast<const char *>(names);
    for (int i = 0; i < count; ++i) {
        EXPECT_GE(names[i], begin + count * static_cast<int>(sizeof(char *)));
        EXPECT_LT(names[i], begin + cbBuf);
        got.push_back(names[i]);
    }
    return got;
}

TEST(UsbDevEnum, CountThenFillWithTheKindsAsked)
{
    // The disk flag takes names that open as devices, so usb1 counts as a disk here, while lp0 and
    // ip0 are told by their names. The one-letter name and hid0 belong to none of the kinds.
    writeFile(ZELK_USB_TABLE, kUsbEnumTable);
    for (const char *disk : {"usb1", "sdc", "sdq"})
        ylib_testing::addDisk(disk);
    // sdq is in the table but no longer opens; sdm has no node at all.
    ylib_testing::refuseOpen("/dev/sdq", ENXIO);
    const int slot = static_cast<int>(sizeof(char *));
    struct Case {
        int flags;
        std::vector<std::string> names;
    } cases[] = {
        {ZELK_USB_ENUM_DISK, {"usb1", "sdc"}},
        {ZELK_USB_ENUM_PRINTER, {"lp0"}},
        {ZELK_USB_ENUM_NET_PRINTER, {"ip0"}},
        {ZELK_USB_ENUM_DISK | ZELK_USB_ENUM_PRINTER | ZELK_USB_ENUM_NET_PRINTER,
         {"usb1", "sdc", "lp0", "ip0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        int wantRoom = 0;
        // Every name costs its characters, a terminator and one pointer. With pointers of 8 bytes,
        // usb1 takes 13 and sdc 12, together 25.
        for (const std::string &name : c.names)
            wantRoom += static_cast<int>(name.size()) + slot + 1;
        int needed = -1;
        // A null buffer of size 0 asks for the count and the room needed; the caller then
        // allocates and calls again with the same flags.
        ASSERT_EQ(ZELKUSBDevEnum(c.flags, nullptr, 0, &needed), static_cast<int>(c.names.size()));
        EXPECT_EQ(needed, wantRoom);
        // Allocating pointers rather than characters gives the alignment the front of the buffer
        // needs. Rounding up covers the odd bytes: 25 bytes need 25 / 8 + 1 = 4 pointers.
        std::vector<char *> room(static_cast<std::size_t>(needed / slot + 1), nullptr);
        // The room is kept in its own variable because the call writes to needed again.
        const int cb = needed;
        const int count = ZELKUSBDevEnum(c.flags, room.data(), cb, &needed);
        ASSERT_EQ(count, static_cast<int>(c.names.size()));
        EXPECT_EQ(needed, wantRoom);
        EXPECT_EQ(enumeratedNames(room.data(), count, cb), c.names);
        // The first name sits at the very end of the buffer.
        EXPECT_EQ(room[0] + std::strlen(room[0]) + 1, reinterpret_cast<char *>(room.data()) + cb);
    }

    SyslogCapture log;
    std::vector<char *> room(8, nullptr);
    int needed = 0;
    YLIBCErrorSetCode(0);
    // One byte short of "usb1" and "sdc" with their slots.
    EXPECT_EQ(ZELKUSBDevEnum(ZELK_USB_ENUM_DISK, room.data(), 2 * slot + 8, &needed), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BUFFER_SMALL);
    EXPECT_TRUE(ylib_testing::logLineHas(log, {"not enough memory"}));
    // 0 asks for nothing, and 1 and 0x20 are none of the kinds, so each is refused instead of
    // giving an empty list.
    for (int flags : {0, 1, 0x20}) {
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKUSBDevEnum(flags, nullptr, 0, &needed), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    }
    YLIBCErrorSetCode(0);
    // A null buffer goes with size 0 only; a size without a buffer is a bad call, not a request to
    // count.
    EXPECT_EQ(ZELKUSBDevEnum(ZELK_USB_ENUM_DISK, nullptr, 16, &needed), -1);
    EXPECT_EQ(ZELKUSBDevEnum(ZELK_USB_ENUM_DISK, nullptr, 0, nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);

    std::filesystem::remove(ZELK_USB_TABLE);
    // The preset 7 shows that a missing table still writes the room needed: no table means no
    // devices, not an error.
    needed = 7;
    EXPECT_EQ(ZELKUSBDevEnum(ZELK_USB_ENUM_DISK, nullptr, 0, &needed), 0);
    EXPECT_EQ(needed, 0);
}

// The names a count and a fill of the disks find.
std::vector<std::string> usbDiskNames()
{
    int needed = 0;
    const int counted = ZELKUSBDevEnum(ZELK_USB_ENUM_DISK, nullptr, 0, &needed);
    // A failed count and a count of none both give an empty list, so the tests that use this
    // compare names and not errors.
    if (counted <= 0)
        return {};
    std::vector<char *> room(static_cast<std::size_t>(needed / sizeof(char *) + 1), nullptr);
    const int cb = needed;
    const int count = ZELKUSBDevEnum(ZELK_USB_ENUM_DISK, room.data(), cb, &needed);
    EXPECT_EQ(count, counted);
    return count > 0 ? enumeratedNames(room.data(), count, cb) : std::vector<std::string>{};
}

// A listing reads the table once and walks that text; it must find the
// names the file gives line by line, whatever the last line or blanks.
TEST(UsbDevEnum, AListingFindsFromItsOneReadingWhatTheFileGives)
{
    for (const char *disk : {"usb1", "sdc", "sdd"})
        ylib_testing::addDisk(disk);
    const char *const tables[] = {
        kUsbEnumTable,
        "sdc=/proc/bus/usb/001/003",      // no newline after the last line
        "sdc=1\nsdd=2",                   // nor after the second
        "\n\n  =sdd\n\tsdc\t=1\n",        // separators before the names
        "sdc\nsdd\n\n",                   // names alone, blank lines after
        "",
    };
    for (const char *table : tables) {
        SCOPED_TRACE(table);
        writeFile(ZELK_USB_TABLE, table);
        // The names are taken before the cache exists, so this is the plain reading of the file
        // that the listing has to match.
        const std::vector<std::string> alone = usbDiskNames();
        // Nothing uses the object by name, but it must stay: while it lives the next call works as
        // part of a listing. It ends with each turn of the loop, so the next table is read afresh.
        const ylib::disk::DiskReadCache listing;
        EXPECT_EQ(usbDiskNames(), alone);
    }
    // A missing table is no disk, in a listing too.
    std::filesystem::remove(ZELK_USB_TABLE);
    const ylib::disk::DiskReadCache listing;
    EXPECT_EQ(usbDiskNames(), std::vector<std::string>{});
}

// Inside one listing the table is read once and a disk that opened is not
// opened again: an unplugging during the listing shows in the next one.
TEST(UsbDevEnum, WhatChangesDuringAListingShowsInTheNext)
{
    for (const char *disk : {"sdc", "sdd", "sde"})
        ylib_testing::addDisk(disk);
    writeFile(ZELK_USB_TABLE, "sdc=/proc/bus/usb/001/003\nsdd=/proc/bus/usb/001/004\n");
    {
        // The inner braces end the listing at a known point, between the two states the test
        // compares.
        const ylib::disk::DiskReadCache listing;
        EXPECT_EQ(usbDiskNames(), (std::vector<std::string>{"sdc", "sdd"}));
        writeFile(ZELK_USB_TABLE, "sdc=/proc/bus/usb/001/003\nsde=/proc/bus/usb/001/005\n");
        // The table now names sde instead of sdd, and sdc refuses to open. The listing still gives
        // the old pair from what it has kept.
        ylib_testing::refuseOpen("/dev/sdc", ENXIO);
        EXPECT_EQ(usbDiskNames(), (std::vector<std::string>{"sdc", "sdd"}));
    }
    // With the cache gone both changes show: sdd is no longer in the table, sdc is but does not
    // open, and sde is left.
    EXPECT_EQ(usbDiskNames(), std::vector<std::string>{"sde"});
}

TEST(UsbDevEnum, ESataDisksComeFromTheirOwnTable)
{
    writeFile(ZELK_USB_TABLE, "sdc=/proc/bus/usb/001/003\n");
    ylib_testing::addDisk("sdc");
    ylib_testing::addDisk("sdr");
    EXPECT_EQ(ZELKSataDevEnum(), 0); // no table
    int needed = 0;
    EXPECT_EQ(ZELKUSBDevEnum(ZELK_USB_ENUM_SATA, nullptr, 0, &needed), 0);

    // Besides the disks the table holds a name of one character, which is skipped, and a printer,
    // whose flag is not given in the calls below.
    writeFile(ZELK_SATA_TABLE, "\n x \nsdx=1\nsdr\nusb2=1\nlp1=1\n");
    std::vector<char *> room(8, nullptr);
    const int cb = static_cast<int>(room.size() * sizeof(char *));
    // sdx has no node; usb2 is no eSATA name, the disk flag takes it once
    // it opens.
    ASSERT_EQ(ZELKUSBDevEnum(ZELK_USB_ENUM_SATA | ZELK_USB_ENUM_DISK, room.data(), cb, &needed), 1);
    EXPECT_EQ(enumeratedNames(room.data(), 1, cb), std::vector<std::string>{"sdr"});
    ylib_testing::addDisk("usb2");
    EXPECT_EQ(ZELKUSBDevEnum(ZELK_USB_ENUM_SATA | ZELK_USB_ENUM_DISK, nullptr, 0, &needed), 2);

    // ZELKSataDevEnum answers whether the table has a name of at least two characters. It does not
    // ask whether the device is there: sdq has no node and still gives 1.
    struct Case {
        const char *table;
        int answer;
    } cases[] = {
        {"sdr=1\n", 1},
        {"\n\ta\t\n= =\n", 0}, // tokens of one character or none
        {"  =sdq\n", 1},       // separators before the first token
        {"", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        writeFile(ZELK_SATA_TABLE, c.table);
        EXPECT_EQ(ZELKSataDevEnum(), c.answer);
    }
}

// ---- Backup disks ----

constexpr std::uint64_t kBkpSector = 512;


TEST(BackupDisk, PartitionTypeStartAndMarkerDecide)
{
    // What is found on the first partition, sdq1: no device at all, the marked reiserfs variant,
    // or a real ext4 file system on a loop device.
    enum class Part { None, ReiserVariant, Ext4Loop };
    struct Case {
        const char *what;
        std::string sector0;
        bool marker;
        Part part;
        const char *defaultFs; // nullptr: no key
        int result;
        // 99 means the call gave up before it looked for a file system, as for a wrong type, a
        // wrong start or a missing signature. The row without a marker has an fsId despite its
        // result of -1, so a caller must check the result before using it.
        int fsId;
    } cases[] = {
        {"ntfs", bootSector(0x07, 16065), true, Part::None, nullptr, 0, ZELK_FS_NTFS},
        {"fat", bootSector(0x0B, 16065), true, Part::None, nullptr, 0, ZELK_FS_VFAT},
        {"no marker", bootSector(0x83, 16065), false, Part::ReiserVariant, nullptr, -1,
         ZELK_FS_REISERFS},
        {"reiserfs variant", bootSector(0x83, 16065), true, Part::ReiserVariant, "ext4", 0,
         ZELK_FS_REISERFS},
        {"ext4 partition", bootSector(0x83, 16065), true, Part::Ext4Loop, "reiserfs", 0,
         ZELK_FS_EXT4},
        {"neither: defaultfs", bootSector(0x83, 16065), true, Part::None, "ext4", 0, ZELK_FS_EXT4},
        {"neither: no defaultfs", bootSector(0x83, 16065), true, Part::None, nullptr, 0,
         ZELK_FS_REISERFS},
        {"neither: defaultfs not for disks", bootSector(0x83, 16065), true, Part::None, "vfat", 0,
         -1},
        {"extended partition", bootSector(0x05, 16065), true, Part::None, nullptr, -1, 99},
        {"other start", bootSector(0x07, 63), true, Part::None, nullptr, -1, 99},
        {"no signature", bootSector(0x07, 16065, false), true, Part::None, nullptr, -1, 99},
    };
    SyslogCapture log;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The partition and the configuration of the row before would otherwise decide the file
        // system of this one.
        std::filesystem::remove("/dev/sdq1");
        std::filesystem::remove(ZELK_PORT_CONF);
        if (c.defaultFs)
            writeFile(ZELK_PORT_CONF, std::string("defaultfs=\"") + c.defaultFs + "\"\n");
        // 16 MiB are enough: the marker's sector 16064, the one just before the partition's start
        // at 16065, begins at byte 8224768.
        ylib_testing::addDisk("sdq", 16 << 20);
        writeDiskBytes("/dev/sdq", 0, c.sector0);
        if (c.marker)
            writeDiskBytes("/dev/sdq", 16064 * kBkpSector, std::string_view(ZELK_BKP_DISK_MARKER, 16));
        else
            writeDiskBytes("/dev/sdq", 16064 * kBkpSector, std::string_view("U6S5B4B3K2P1M0\0\0", 16));
        // Declared outside the branches so that the loop device stays attached during the check
        // and goes away at the end of the row.
        std::unique_ptr<ylib_testing::LoopDisk> loop;
        if (c.part == Part::ReiserVariant) {
            ylib_testing::addDisk("sdq1", 1 << 20);
            // 128 * 512 + 52 is byte 65588 of the partition. This row sets defaultfs to ext4, so
            // the answer reiserfs shows that what is on the disk goes before the configured
            // default.
            writeDiskBytes("/dev/sdq1", 128 * kBkpSector + 52, "ZeLkRs2Fs!");
        } else if (c.part == Part::Ext4Loop) {
            loop = std::make_unique<ylib_testing::LoopDisk>("/dev/sdq1", "/tmp/sdq1.img", 8 << 20);
            // A real mkfs is run because the ext4 answer has to come from the partition's
            // contents; defaultfs says reiserfs in this row.
            ASSERT_EQ(ylib_testing::run({"mkfs.ext4", "-q", "-F", "/dev/sdq1"}).status, 0);
        }
        unsigned char sector[512] = {};
        int fsId = 99;
        EXPECT_EQ(ZELKUSBBkpIsDevBkpDisk("sdq", sector, &fsId), c.result);
        EXPECT_EQ(fsId, c.fsId);
        // On success the caller's buffer holds the marker sector, not sector 0, although sector 0
        // is needed for the partition's type and start.
        if (c.result == 0) {
            EXPECT_STREQ(reinterpret_cast<const char *>(sector), ZELK_BKP_DISK_MARKER);
        }
    }
    EXPECT_TRUE(ylib_testing::logLineHas(log, {"No DOS signature."}));
    EXPECT_TRUE(ylib_testing::logLineHas(log, {"partition type is neither NTFS, FAT nor Linux."}));

    // sdq is still set up from the last row, so the null checks below fail for their null argument
    // and sdz for having no device.
    unsigned char sector[512];
    int fsId = 0;
    EXPECT_EQ(ZELKUSBBkpIsDevBkpDisk("sdz", sector, &fsId), -1);
    EXPECT_TRUE(ylib_testing::logLineHas(
        log, {"ZELKReadOneSectorFromDev failed. szDevPath=[sdz], errno=[0x0900]"}));
    EXPECT_EQ(ZELKUSBBkpIsDevBkpDisk(nullptr, sector, &fsId), -1);
    EXPECT_EQ(ZELKUSBBkpIsDevBkpDisk("sdq", nullptr, &fsId), -1);
    EXPECT_EQ(ZELKUSBBkpIsDevBkpDisk("sdq", sector, nullptr), -1);
}

} // namespace

