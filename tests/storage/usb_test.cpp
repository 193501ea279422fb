#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "testing/support/compare/log_lines.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin_disks.h"
#include "testing/support/standins/usb_devices.h"
#include "ylib_error.h"
#include "zelk_usb.h"

namespace {

using namespace ylib_testing;

// A root hub, a card reader with a serial, a stick without one right after
// it, a printer, and a last device that ends the list before any interface.
const char kDevices[] =
    "T:  Bus=01 Lev=00 Prnt=00 Port=00 Cnt=00 Dev#=  1 Spd=480  MxCh= 4\n"
    "D:  Ver= 2.00 Cls=09(hub  ) Sub=00 Prot=01 MxPS=64 #Cfgs=  1\n"
    "P:  Vendor=1d6b ProdID=0002 Rev= 2.06\n"
    "S:  Manufacturer=Linux 2.6.32 ehci_hcd\n"
    "S:  Product=EHCI Host Controller\n"
    "S:  SerialNumber=0000:00:1d.7\n"
    "C:* #Ifs= 1 Cfg#= 1 Atr=e0 MxPwr=  0mA\n"
    "I:* If#= 0 Alt= 0 #EPs= 1 Cls=09(hub  ) Sub=00 Prot=00 Driver=hub\n"
    "E:  Ad=81(I) Atr=03(Int) MxPS=   4 Ivl=256ms\n"
    "\n"
    "T:  Bus=01 Lev=01 Prnt=01 Port=02 Cnt=01 Dev#=  3 Spd=480  MxCh= 0\n"
    "D:  Ver= 2.00 Cls=00(>ifc ) Sub=00 Prot=00 MxPS=64 #Cfgs=  1\n"
    "P:  Vendor=0BDA ProdID=0158 Rev=58.81\n"
    "S:  Manufacturer=Generic\n"
    "S:  Product=USB2.0-CRW\n"
    "S:  SerialNumber=20071114173400000\n"
    "C:* #Ifs= 1 Cfg#= 1 Atr=80 MxPwr=500mA\n"
    "I:* If#= 0 Alt= 0 #EPs= 3 Cls=08(stor.) Sub=06 Prot=50 Driver=usb-storage\n"
    "E:  Ad=01(O) Atr=02(Bulk) MxPS= 512 Ivl=0ms\n"
    "\n"
    "T:  Bus=02 Lev=01 Prnt=01 Port=01 Cnt=01 Dev#= 12 Spd=12   MxCh= 0\n"
    "D:  Ver= 1.10 Cls=00(>ifc ) Sub=00 Prot=00 MxPS=64 #Cfgs=  1\n"
    "P:  Vendor=0781 ProdID=9999 Rev= 1.00\n"
    "S:  Manufacturer=Stick Maker\n"
    "S:  Product=Own Stick Name\n"
    "C:* #Ifs= 2 Cfg#= 1 Atr=80 MxPwr=100mA\n"
    "I:* If#= 0 Alt= 0 #EPs= 2 Cls=08(stor.) Sub=05 Prot=50 Driver=usb-storage\n"
    "I:* If#= 1 Alt= 0 #EPs= 1 Cls=03(HID  ) Sub=01 Prot=01 Driver=usbhid\n"
    "\n"
    "T:  Bus=02 Lev=01 Prnt=01 Port=03 Cnt=02 Dev#=  4 Spd=1.5  MxCh= 0\n"
    "P:  Vendor=04a9 ProdID=1746 Rev= 1.00\n"
    "S:  Manufacturer=Printer Maker\n"
    "S:  Product=Printer Model\n"
    "S:  SerialNumber=PRN1\n"
    "C:* #Ifs= 1 Cfg#= 1 Atr=c0 MxPwr=  2mA\n"
    "I:* If#= 0 Alt= 0 #EPs= 2 Cls=07(print) Sub=01 Prot=02 Driver=usblp\n"
    "\n"
    "T:  Bus=03 Lev=01 Prnt=01 Port=04 Cnt=01 Dev#=  5 Spd=480  MxCh= 0\n"
    "P:  Vendor=abcd ProdID=0001 Rev= 1.00\n"
    "S:  Product=No Interface Yet\n"
    "C:  #Ifs= 0 Cfg#= 1 Atr=80 MxPwr=100mA\n";

const char kUsbTable[] = "usb1=/proc/bus/usb/001/001\n"
                         "sdc=/proc/bus/usb/001/003\n"
                         "sdq=/proc/bus/usb/001/003\n"
                         "sdr=/proc/bus/usb/001/003\n"
                         "sdd=/proc/bus/usb/002/012\n"
                         "lp0=/proc/bus/usb/002/004\n"
                         "ip0=/proc/bus/usb/002/004\n"
                         "hid0=/proc/bus/usb/001/001\n"
                         "sde=/proc/bus/usb/003/005\n"
                         "sdx=/proc/bus/usb/009/009\n"
                         "sdy=/proc/bus/usb/\n"
                         "sdz=/012\n"
                         "sdv=/proc/bus/usb/000/000\n";

// Case of the ids differs from the device list on purpose; the vendor
// "abcd" is last and has no product lines; "0781" lacks product 9999.
const char kUsbMap[] = "# USB ids of the system\n"
                       "0781  SanDisk Corp.\n"
                       "\t5567  Cruzer Blade\n"
                       "\t\t9999  an interface line, not a product\n"
                       "\t5568  Cruzer Other\n"
                       "0bda  Realtek Semiconductor Corp.  \n"
                       "\t0158  USB 2.0 multicard reader\n"
                       "abcd  Lonely Vendor\n";

void writeUsbFixtures()
{
    writeFile(ZELK_USB_TABLE, kUsbTable);
    writeFile(ZELK_USB_ID_LIST, kUsbMap);
}

TEST(UsbDevice, NumbersFromTheHotPlugTable)
{
    writeUsbFixtures();
    SyslogCapture log;
    int bus = -1;
    int dev = -1;
    ASSERT_EQ(ZELKUSBIGetNumByName("sdd", &bus, &dev), 0);
    EXPECT_EQ(bus, 2); // "002" and "012" read as decimal
    EXPECT_EQ(dev, 12);
    EXPECT_EQ(ZELKUSBIGetNumByName("sdz", &bus, &dev), -1);
    EXPECT_TRUE(logLineHas(log, {"ZELKUSBIGetNumByName(", "): format error, szValue = [/012]"}));
    EXPECT_EQ(ZELKUSBIGetNumByName("sdy", &bus, &dev), -1);
    EXPECT_TRUE(logLineHas(log, {"format error, szValue = [/proc/bus/usb/]"}));
    EXPECT_EQ(ZELKUSBIGetNumByName("sdw", &bus, &dev), -1);
    EXPECT_TRUE(logLineHas(log, {"fail to get the value for key [sdw]"}));
    EXPECT_EQ(ZELKUSBIGetNumByName(nullptr, &bus, &dev), -1);
    EXPECT_TRUE(logLineHas(log, {"ZELKUSBIGetNumByName(", "): parameter error"}));
    EXPECT_EQ(ZELKUSBIGetNumByName("sdd", nullptr, &dev), -1);
    EXPECT_EQ(bus, 2);
    EXPECT_EQ(dev, 12);
}

TEST(UsbDevice, DescriptionsFromTheDeviceListAndTheIdList)
{
    writeUsbFixtures();
    UsbDeviceList list(kDevices);
    // An open refused for another reason than a missing medium goes on.
    ylib_testing::addDisk("sdq");
    ylib_testing::refuseOpen("/dev/sdq", ENXIO);
    struct Case {
        const char *name;
        USB_DEV_INFO want;
    } cases[] = {
        // Root hub: never looked up, its own strings stay.
        {"usb1", {ZELK_USB_TYPE_DISK, 1, 0, 1, 480, 0x09, 0, 0, 0x1d6b, 0x0002, 1, "hub",
                  "Linux 2.6.32 ehci_hcd", "EHCI Host Controller", "0000:00:1d.7",
                  "1d6b:0002:0000:00:1d.7"}},
        {"hid0", {ZELK_USB_TYPE_OTHER, 1, 0, 1, 480, 0x09, 0, 0, 0x1d6b, 0x0002, 1, "hub",
                  "Linux 2.6.32 ehci_hcd", "EHCI Host Controller", "0000:00:1d.7",
                  "1d6b:0002:0000:00:1d.7"}},
        // Both names from the ID list, ids compared without case.
        {"sdc", {ZELK_USB_TYPE_DISK, 1, 1, 3, 480, 0x08, 0x06, 2, 0x0bda, 0x0158, 1,
                 "usb-storage", "Realtek Semiconductor Corp.", "USB 2.0 multicard reader",
                 "20071114173400000", "0bda:0158:20071114173400000"}},
        {"sdq", {ZELK_USB_TYPE_DISK, 1, 1, 3, 480, 0x08, 0x06, 2, 0x0bda, 0x0158, 1,
                 "usb-storage", "Realtek Semiconductor Corp.", "USB 2.0 multicard reader",
                 "20071114173400000", "0bda:0158:20071114173400000"}},
        // The vendor is listed, the product is not: its own product name
        // stays; no serial of the device before it leaks in.
        {"sdd", {ZELK_USB_TYPE_DISK, 2, 1, 12, 12, 0x08, 0x05, 1, 0x0781, 0x9999, 2,
                 "usb-storage", "SanDisk Corp.", "Own Stick Name", "", ""}},
        // An unlisted vendor keeps both strings; 1.5 Mbit/s reads as 1.
        {"lp0", {ZELK_USB_TYPE_PRINTER, 2, 1, 4, 1, 0x07, 0x01, 3, 0x04a9, 0x1746, 1, "usblp",
                 "Printer Maker", "Printer Model", "PRN1", "04a9:1746:PRN1"}},
        {"ip0", {ZELK_USB_TYPE_NET_PRINTER, 2, 1, 4, 1, 0x07, 0x01, 3, 0x04a9, 0x1746, 1,
                 "usblp", "Printer Maker", "Printer Model", "PRN1", "04a9:1746:PRN1"}},
        // Found at the end of the list, without an interface line; the
        // vendor line is the ID list's last, without products.
        {"sde", {ZELK_USB_TYPE_DISK, 3, 1, 5, 480, 0, 0, 4, 0xabcd, 0x0001, 0, "",
                 "Lonely Vendor", "No Interface Yet", "", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        USB_DEV_INFO info;
        std::memset(&info, 0, sizeof info);
        ASSERT_EQ(ZELKUSBDevGetInfo(c.name, &info), 0);
        EXPECT_EQ(info.type, c.want.type);
        EXPECT_EQ(info.busNum, c.want.busNum);
        EXPECT_EQ(info.level, c.want.level);
        EXPECT_EQ(info.devNum, c.want.devNum);
        EXPECT_EQ(info.speed, c.want.speed);
        EXPECT_EQ(info.devClass, c.want.devClass);
        EXPECT_EQ(info.subClass, c.want.subClass);
        EXPECT_EQ(info.port, c.want.port);
        EXPECT_EQ(info.vendorId, c.want.vendorId);
        EXPECT_EQ(info.productId, c.want.productId);
        EXPECT_EQ(info.ifCount, c.want.ifCount);
        EXPECT_STREQ(info.szDriver, c.want.szDriver);
        EXPECT_STREQ(info.szManufacturer, c.want.szManufacturer);
        EXPECT_STREQ(info.szProduct, c.want.szProduct);
        EXPECT_STREQ(info.szSerial, c.want.szSerial);
        EXPECT_STREQ(info.szId, c.want.szId);
    }
}

TEST(UsbDevice, RefusalsAndTheirCodes)
{
    writeUsbFixtures();
    SyslogCapture log;
    ylib_testing::addDisk("sdr");
    ylib_testing::refuseOpen("/dev/sdr", ENOMEDIUM);
    USB_DEV_INFO info;
    std::memset(&info, 0, sizeof info);
    // No device list at all.
    EXPECT_EQ(ZELKUSBDevGetInfo("sdc", &info), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_OPEN);

    UsbDeviceList list(kDevices);
    // An empty card-reader slot: refused before anything is read, no code.
    YLIBCErrorSetCode(0);
    EXPECT_EQ(ZELKUSBDevGetInfo("sdr", &info), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0);
    struct Case {
        const char *name;
        bool logsNumbers; // the "get devnum & busnum" line
    } cases[] = {
        {"sdx", false}, // numbers that no device of the list has
        {"sdv", false}, // 0 and 0: no device, not the cleared fields
        {"sdz", true},  // no bus field
        {"sdw", true},  // not in the table
        {nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "NULL");
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKUSBDevGetInfo(c.name, &info), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
        if (c.logsNumbers) {
            EXPECT_TRUE(logLineHas(
                log, {std::string("ZELKUSBDevGetInfo: get devnum & busnum for [") + c.name + "]"}));
        }
    }
    EXPECT_EQ(ZELKUSBDevGetInfo("sdc", nullptr), -1);
    // Nothing was filled by any refusal.
    USB_DEV_INFO zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);
}

TEST(UsbDevice, LookupInTheIdList)
{
    writeUsbFixtures();
    struct Case {
        unsigned long vendor;
        unsigned long product;
        int vendorSize;
        int result;
        const char *vendorName;
        const char *productName;
    } cases[] = {
        {0x0781, 0x5567, 128, 0, "SanDisk Corp.", "Cruzer Blade"},
        {0x0781, 0x5568, 128, 0, "SanDisk Corp.", "Cruzer Other"},
        // Trailing blanks trimmed; the list's lower case matches.
        {0x0BDA, 0x0158, 128, 0, "Realtek Semiconductor Corp.", "USB 2.0 multicard reader"},
        // The interface line with "9999" is passed over; the next vendor
        // line ends the look-up with the vendor name only.
        {0x0781, 0x9999, 128, 0, "SanDisk Corp.", "untouched"},
        // The vendor is the list's last line.
        {0xabcd, 0x0001, 128, -1, "Lonely Vendor", "untouched"},
        {0x1234, 0x0001, 128, -1, "untouched", "untouched"},
        {0x1d6b, 0x0002, 128, 0, "untouched", "untouched"},
        // An id of more than four digits names no line.
        {0x10781, 0x5567, 128, -1, "untouched", "untouched"},
        {0x0781, 0x5567, 5, 0, "SanD", "Cruzer Blade"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.vendor);
        SCOPED_TRACE(c.product);
        char vendor[128] = "untouched";
        char product[128] = "untouched";
        EXPECT_EQ(ZELKUSBDevLookup(c.vendor, vendor, c.vendorSize, c.product, product,
                                   sizeof product),
                  c.result);
        EXPECT_STREQ(vendor, c.vendorName);
        EXPECT_STREQ(product, c.productName);
    }
    char name[16];
    YLIBCErrorSetCode(0);
    EXPECT_EQ(ZELKUSBDevLookup(0x0781, nullptr, 16, 0x5567, name, sizeof name), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    EXPECT_EQ(ZELKUSBDevLookup(0x0781, name, 0, 0x5567, name, sizeof name), -1);
    std::filesystem::remove(ZELK_USB_ID_LIST);
    EXPECT_EQ(ZELKUSBDevLookup(0x0781, name, sizeof name, 0x5567, name, sizeof name), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_OPEN);
}

// The Linux USB ID list itself has the same layout.
TEST(UsbDevice, LookupInTheLinuxUsbIdList)
{
    const char kLinuxList[] = "/usr/share/misc/usb.ids";
    if (!std::filesystem::exists(kLinuxList))
        GTEST_SKIP() << kLinuxList << " is missing (scripts/setup.sh installs it)";
    writeFile(ZELK_USB_ID_LIST, readFile(kLinuxList));
    char vendor[128] = {};
    char product[128] = {};
    EXPECT_EQ(ZELKUSBDevLookup(0x0781, vendor, sizeof vendor, 0x5567, product, sizeof product), 0);
    EXPECT_STREQ(vendor, "SanDisk Corp.");
    EXPECT_STREQ(product, "Cruzer Blade");
    EXPECT_EQ(ZELKUSBDevLookup(0x0BDA, vendor, sizeof vendor, 0x0158, product, sizeof product), 0);
    EXPECT_STREQ(vendor, "Realtek Semiconductor Corp.");
    EXPECT_STREQ(product, "USB 2.0 multicard reader");
}

} // namespace
