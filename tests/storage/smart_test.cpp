/*
 * Checks how SMART data is fetched from a disk and decoded, by running the library against a
 * simulated disk, /dev/sdq. smartBlock and identifyBlock build the bytes the drive answers with,
 * Drive registers the disk with its state and host, and the library call under test then issues
 * ioctls that land in a shared trace. ioctls picks the disk's entries out of that trace, so a test
 * can compare the request bytes as well as the decoded result. The trace keeps growing, so a test
 * that counts calls has to start from a cleared one. The raw-value parsers are tested on plain
 * structs, without a disk.
 */
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/hdreg.h>
#include <scsi/scsi_ioctl.h>
#include <scsi/sg.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/byte_compare.h"
#include "testing/support/compare/log_lines.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_disks.h"
#include "testing/support/standins/sys_tree.h"
#include "zelk_disk.h"
#include "zelk_smart.h"

namespace {

using namespace ylib_testing;

// One attribute slot as smartBlock lays it out. A raw list shorter than six bytes is filled up
// with zeros, so {194, {38}} means the raw bytes 38, 0, 0, 0, 0, 0.
struct Attr {
    uint8_t id;
    std::array<uint8_t, 6> raw;
    uint8_t flagsLow = 0x33; // the drive sends words least significant byte first
    uint8_t flagsHigh = 0x00;
};

// A 512-byte SMART block as a drive sends it; `checksum` makes the bytes
// sum to 0 (thresholds must), else byte 511 stays as given.
std::string smartBlock(const std::vector<Attr> &attrs, bool checksum = true, uint8_t last = 0)
{
    // Starts zeroed, so unused slots have id 0 and the bytes not set below add nothing to the sum.
    std::string block(512, '\0');
    block[0] = 0x10; // revision 16, low byte first
    // Slot i starts at byte 2 + 12 * i and holds the id, two flag bytes, two value bytes, six raw
    // bytes and one byte left at 0. Slot 0 is bytes 2 to 13, slot 1 bytes 14 to 25. The list must
    // stay at 30 slots or fewer, because a 31st would start at byte 362 and run into the fields
    // set below.
    for (size_t i = 0; i < attrs.size(); ++i) {
        char *e = block.data() + 2 + 12 * i;
        e[0] = static_cast<char>(attrs[i].id);
        e[1] = static_cast<char>(attrs[i].flagsLow);
        e[2] = static_cast<char>(attrs[i].flagsHigh);
        e[3] = 100;
        e[4] = 90;
        std::memcpy(e + 5, attrs[i].raw.data(), 6);
    }
    block[364] = 0x2C; // off-line collection time 300
    block[365] = 0x01;
    block[368] = 0x03;
    unsigned sum = 0;
    for (size_t i = 0; i < 511; ++i)
        sum += static_cast<unsigned char>(block[i]);
    // The outer % 256 turns 256 into 0 when the sum is already a multiple of 256. For a single
    // attribute with id 5, zero raw bytes and default flags the sum is 310, 310 % 256 is 54, and
    // byte 511 becomes 202.
    block[511] = static_cast<char>(checksum ? (256 - sum % 256) % 256 : last);
    return block;
}

// A disk the kernel reports running on a PCI SATA controller (plain ATA
// commands) or on the SoC's host (the SoC driver's vendor command).
struct Drive {
    // As a member it is built before the constructor body adds the disk to it, and it lasts as
    // long as the Drive.
    SysTree sys;
    explicit Drive(SysTree::Host host = SysTree::Host::Pci, const char *state = "running")
    {
        // The name is given to the device side, which answers the ioctls, and to the sysfs side,
        // which tells state and host. The two must match.
        ylib_testing::addDisk("sdq");
        sys.addDisk({.name = "sdq", .state = state, .host = host});
        // Drops whatever the set-up recorded, so that counts start at the library's own first
        // call.
        ylib_testing::clearTrace();
    }
};

// Copies the matching entries in call order. The result is a snapshot, so calls made later need a
// fresh ioctls().
std::vector<ylib_testing::TraceEntry> ioctls()
{
    std::vector<ylib_testing::TraceEntry> out;
    for (auto &e : ylib_testing::trace())
        if (e.call == "ioctl" && e.device == "/dev/sdq")
            out.push_back(e);
    return out;
}

// Three outcomes are told apart: the reading itself, 0 for a raw byte that is too high (255 here,
// while 200 still passes), and -1 when there is no temperature attribute or the disk is not
// running.
TEST(SmartTemperature, RawByteZeroOfTheTemperatureAttributes)
{
    // 0x26 is 38, the reading. The 0x14 (20) and 0x32 (50) in bytes 2 and 4 would change the
    // result if more than byte 0 were used.
    const std::array<uint8_t, 6> reading38 = {0x26, 0x00, 0x14, 0x00, 0x32, 0x00};
    struct Case {
        const char *name;
        std::vector<Attr> attrs;
        const char *state;
        int celsius;
    } cases[] = {
        {"194 alone, min and max in the high bytes", {{9, {1, 2, 3}}, {194, reading38}},
         "running", 38},
        {"190 when there is no 194", {{190, {0x21, 0, 0x10, 0, 0x40}}}, "running", 33},
        {"194 wins over an earlier 190", {{190, {0x21}}, {194, reading38}}, "running", 38},
        {"the first slot of an id counts", {{194, {40}}, {194, {50}}}, "running", 40},
        {"200 is still a reading", {{194, {200}}}, "running", 200},
        {"above 200 is none", {{194, {255}}}, "running", 0},
        {"no temperature attribute", {{9, {1}}, {5, {0}}}, "running", -1},
        {"a disk that is not running", {{194, reading38}}, "offline", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Drive drive(SysTree::Host::Pci, c.state);
        ylib_testing::setSmartValues("sdq", smartBlock(c.attrs));
        EXPECT_EQ(ZELKDiskTemperatureGet("/dev/sdq"), c.celsius);
        // The result -1 alone would not tell whether the drive had been asked; the empty trace
        // does.
        if (std::strcmp(c.state, "running") != 0) {
            EXPECT_TRUE(ioctls().empty()); // the drive is left alone
        }
    }
}

// The expected order is read, enable, read. The thresholds pointer is null, so no threshold read
// follows.
TEST(SmartDataRead, FailedFirstReadEnablesSmartAndReadsAgain)
{
    Drive drive;
    ylib_testing::setSmartValues("sdq", smartBlock({{194, {38}}}));
    // Makes the first ioctl fail with EIO, while the enable command and the second read get
    // through.
    ylib_testing::addFault({.call = "ioctl", .device = "/dev/sdq", .request = HDIO_DRIVE_CMD,
                       .nth = 1, .error = EIO});
    ZELK_SMART_DATA values;
    ASSERT_EQ(SmartDataRead("/dev/sdq", &values, nullptr), 0);
    const auto calls = ioctls();
    // An ASSERT, because the lines below index calls[0] to calls[2].
    ASSERT_EQ(calls.size(), 3u);
    // Header: command, sector number, feature, sector count.
    EXPECT_EQ(calls[0].detail, "fault");
    // Read by the header order above, b0 is the command, 01 the sector number, d8 the feature and
    // 00 the sector count. The repeated read has feature d0 and asks for one sector.
    EXPECT_EQ(calls[1].detail, "args=b001d800");
    EXPECT_EQ(calls[2].detail, "args=b000d001");
    // Shows that the block from the repeated read was decoded into values.
    EXPECT_EQ(values.attributes[0].id, 194);

    // A drive that never answers: enable once, retry once, give up.
    SyslogCapture log;
    ylib_testing::setSmartValues("sdq", std::nullopt);
    // Without this the three calls of the first half would be counted again.
    ylib_testing::clearTrace();
    EXPECT_EQ(SmartDataRead("/dev/sdq", &values, nullptr), -1);
    EXPECT_EQ(ioctls().size(), 3u);
    EXPECT_TRUE(ylib_testing::logLineHas(log, {"SmartDataRead(", "read value /dev/sdq fail"}));
}

TEST(SmartDataRead, WordsInHostOrderAndThresholdChecksum)
{
    Drive drive;
    // The flag bytes 0x32, 0x01 must decode to 0x0132; a wrong byte order would give 0x3201. Byte
    // 511 is 0x77 where a matching sum needs 202 (0xCA), and the read still has to succeed.
    ylib_testing::setSmartValues("sdq", smartBlock({{5, {0}, 0x32, 0x01}}, false, 0x77));
    ZELK_SMART_DATA values, thresholds;
    // A values block carries no checksum test.
    ylib_testing::setSmartThresholds("sdq", smartBlock({{5, {0}}}));
    ASSERT_EQ(SmartDataRead("/dev/sdq", &values, &thresholds), 0);
    EXPECT_EQ(static_cast<int>(values.revision), 16);
    EXPECT_EQ(static_cast<int>(values.attributes[0].flags), 0x0132);
    EXPECT_EQ(static_cast<int>(values.offline_time), 300);
    EXPECT_EQ(static_cast<int>(values.capability), 3);
    // The thresholds are read last, with feature d1 and sector number 1.
    EXPECT_EQ(ioctls().back().detail, "args=b001d101");

    SyslogCapture log;
    // This block also needs 202 in byte 511. With 1 there the bytes sum to 311, which is no
    // multiple of 256, and the whole call fails although the values block could be read.
    ylib_testing::setSmartThresholds("sdq", smartBlock({{5, {0}}}, false, 0x01));
    EXPECT_EQ(SmartDataRead("/dev/sdq", &values, &thresholds), -1);
    EXPECT_TRUE(ylib_testing::logLineHas(log, {"read threshhold /dev/sdq fail"}));
    // A null path or a null values pointer is refused, whereas null thresholds just leave out the
    // second read.
    EXPECT_EQ(SmartDataRead(nullptr, &values, nullptr), -1);
    EXPECT_EQ(SmartDataRead("/dev/sdq", nullptr, nullptr), -1);
}


// Compares the complete SCSI request. In cdb, byte 4 is the feature, byte 6 the sector count, byte
// 8 the sector number and byte 14 the command. READ_VALUES has d0, 01, 00 and b0 there, the same
// four values as args=b000d001 in the HDIO form.
TEST(SmartSat, PassThroughBlocksByteForByte)
{
    Drive drive;
    // Both blocks begin 10 00 c2 (revision byte, zero, id 194), so it is the cdb that tells the
    // two reads apart.
    ylib_testing::setSmartValues("sdq", smartBlock({{194, {38}}}));
    ylib_testing::setSmartThresholds("sdq", smartBlock({{194, {45}}}));
    ylib_testing::setIdentify("sdq", std::string(512, '\x11'));
    ylib_testing::setPowerMode("sdq", 0x80);
    const int fd = ::open("/dev/sdq", O_RDONLY);
    ASSERT_GE(fd, 0);
    // In detail, dir is -1 for no data (SG_DXFER_NONE) and -3 for data from the device
    // (SG_DXFER_FROM_DEV). CHECK_POWER_MODE moves no data, yet the mode set above, 0x80, must end
    // up in the caller's first byte.
    struct Case {
        int command;
        const char *detail;
        const char *data; // what the caller's buffer holds after, first bytes
    } cases[] = {
        {ZELK_SMART_CMD_ENABLE,
         "id=S dir=-1 len=0 sb=32 timeout=20000 cdb=85060c00d80000000100" "4f00c200b000", ""},
        {ZELK_SMART_CMD_READ_VALUES,
         "id=S dir=-3 len=512 sb=32 timeout=20000 cdb=85080e00d00001000000" "4f00c200b000",
         "1000c2"},
        {ZELK_SMART_CMD_READ_THRESHOLDS,
         "id=S dir=-3 len=512 sb=32 timeout=20000 cdb=85080e00d10001000100" "4f00c200b000",
         "1000c2"},
        {ZELK_SMART_CMD_CHECK_POWER_MODE,
         "id=S dir=-1 len=0 sb=32 timeout=20000 cdb=85062c00000000000000" "00000000e500", "80"},
        {ZELK_SMART_CMD_IDENTIFY,
         "id=S dir=-3 len=512 sb=32 timeout=20000 cdb=85080e00000001000000" "00000000ec00",
         "1111"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        ylib_testing::clearTrace();
        unsigned char data[512];
        // No expected byte equals this fill, so a byte the command failed to write shows up.
        std::memset(data, 0xEE, sizeof data);
        ASSERT_EQ(sat_command_interface(fd, c.command, reinterpret_cast<char *>(data)), 0);
        const auto calls = ioctls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].request, static_cast<unsigned long>(SG_IO));
        EXPECT_EQ(calls[0].detail, c.detail);
        // Two hex digits make one byte: "1000c2" compares 3 bytes, and the empty text of ENABLE
        // compares none.
        const size_t n = std::strlen(c.data) / 2;
        EXPECT_EQ(hex(data, n), c.data);
    }
    ylib_testing::clearTrace();
    // PROBE succeeds without a buffer, and the standby timer is refused by this interface. The
    // trace check below covers both calls, so neither may reach the drive.
    EXPECT_EQ(sat_command_interface(fd, ZELK_SMART_CMD_PROBE, nullptr), 0);
    EXPECT_EQ(sat_command_interface(fd, ZELK_SMART_CMD_SET_STANDBY_TIMER, nullptr), -1);
    EXPECT_TRUE(ioctls().empty());
    ::close(fd);
}

// Goes through the public temperature call first, to show that a Platform host leads to the vendor
// request, and then calls the interface directly for the single commands.
TEST(SmartSocDriver, VendorBufferAndReplyOffset)
{
    Drive drive(SysTree::Host::Platform);
    const std::string block = smartBlock({{194, {41}}});
    ylib_testing::setSmartValues("sdq", block);
    ylib_testing::setPowerMode("sdq", 0);
    EXPECT_EQ(ZELKDiskTemperatureGet("/dev/sdq"), 41);

    // Lengths 540 and 540 in host order, the vendor block, the ATA header.
    uint32_t length = 540;
    unsigned char head[8];
    // memcpy keeps the host's byte order, so the expected text fits either kind of machine: 540 is
    // 0x21C, which a little-endian one stores as 1c 02 00 00.
    std::memcpy(head, &length, 4);
    std::memcpy(head + 4, &length, 4);
    const std::string lengths = hex(head, 8);
    auto calls = ioctls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].request, static_cast<unsigned long>(SCSI_IOCTL_SEND_COMMAND));
    // The compared text covers 18 bytes: 8 of lengths, 6 of vendor block and 4 of ATA header. The
    // header has the same order as in the HDIO form: command, sector number, feature, sector
    // count.
    EXPECT_EQ(calls[0].detail, "bytes=" + lengths + "0c0000000600" + "b000d001");

    const int fd = ::open("/dev/sdq", O_RDONLY);
    ASSERT_GE(fd, 0);
    // in is the caller's first byte before the call, out the same byte after it. SET_STANDBY_TIMER
    // carries its 0x78 into the header's last byte, CHECK_POWER_MODE replaces 0xEE by the mode 0
    // set above, and the other two leave the byte alone.
    struct Case {
        int command;
        unsigned char in;
        const char *header;
        unsigned char out;
    } cases[] = {
        {ZELK_SMART_CMD_CHECK_POWER_MODE, 0xEE, "e5000000", 0x00},
        {ZELK_SMART_CMD_SET_STANDBY_TIMER, 0x78, "e3000078", 0x78},
        {ZELK_SMART_CMD_STANDBY_NOW, 0xEE, "e0000000", 0xEE},
        {ZELK_SMART_CMD_ENABLE, 0xEE, "b001d800", 0xEE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        ylib_testing::clearTrace();
        char data[512];
        data[0] = static_cast<char>(c.in);
        ASSERT_EQ(marvell_command_interface(fd, c.command, data), 0);
        calls = ioctls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].detail, "bytes=" + lengths + "0c0000000600" + c.header);
        EXPECT_EQ(static_cast<unsigned char>(data[0]), c.out);
    }
    // The reply is the 512 bytes from the ATA header on.
    char values[512];
    ASSERT_EQ(marvell_command_interface(fd, ZELK_SMART_CMD_READ_VALUES, values), 0);
    // The length is given because the block contains zero bytes, at which a plain C string would
    // end.
    EXPECT_EQ(std::string(values, 512), block);
    EXPECT_EQ(marvell_command_interface(fd, ZELK_SMART_CMD_PROBE, nullptr), 0);
    EXPECT_EQ(marvell_command_interface(fd, 10, values), -1);
    ::close(fd);
}

// An identify block as the drive sends it: ATA strings with the first
// character of each pair in the word's second byte.
std::string identifyBlock(const std::string &serial, const std::string &firmware,
                          uint8_t signature = 0, bool goodSum = true)
{
    std::string block(512, '\0');
    // Pads or cuts the text to the field's length, then stores it with the characters of each pair
    // swapped: "82.00A82" becomes "280.A028". The length must be even, because the loop reads
    // text[i + 1].
    auto put = [&](size_t at, size_t length, std::string text) {
        text.resize(length, ' ');
        for (size_t i = 0; i < length; i += 2) {
            block[at + i] = text[i + 1];
            block[at + i + 1] = text[i];
        }
    };
    // These are byte offsets; halved, they give the word numbers 10, 23 and 27.
    put(20, 20, serial);
    put(46, 8, firmware);
    put(54, 40, "TEST DISK MODEL");
    block[511] = static_cast<char>(signature);
    if (signature == 0xA5) {
        unsigned sum = 0;
        for (size_t i = 0; i < 511; ++i)
            sum += static_cast<unsigned char>(block[i]);
        // Has to run after the texts are in place. The loop stops before byte 511, so 0xA5 is
        // added here. If the other bytes sum to a multiple of 256, byte 510 becomes 256 - 165 = 91
        // and the total is again a multiple; without goodSum it becomes 92.
        block[510] = static_cast<char>((256 - (sum + 0xA5) % 256 + (goodSum ? 0 : 1)) % 256);
    }
    return block;
}

TEST(SmartIdentify, SerialAndFirmwareFromTheIdentifyData)
{
    struct Case {
        const char *name;
        std::string block;
        int result;
        const char *serial;
        const char *firmware;
    } cases[] = {
        {"pairs swapped back", identifyBlock("WD-WCC4E1234567", "82.00A82"), 0,
         "WD-WCC4E1234567", "82.00A82"},
        {"blanks trimmed on both ends", identifyBlock("   Z1F2  ", " 0001"), 0, "Z1F2", "0001"},
        {"all blanks", identifyBlock("", ""), 0, "", ""},
        {"checksummed and sound", identifyBlock("S1", "FW1", 0xA5, true), 0, "S1", "FW1"},
        {"checksummed with a bad sum", identifyBlock("S1", "FW1", 0xA5, false), -1, "", ""},
        {"a bad sum without the signature", identifyBlock("S2", "FW2", 0x5A), 0, "S2", "FW2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Drive drive;
        ylib_testing::setIdentify("sdq", c.block);
        // Room for 8 and 20 characters plus the NUL. The starting "x" gives the all-blanks case
        // its meaning, since the call has to write an empty string over it.
        char firmware[9] = "x", serial[21] = "x";
        ASSERT_EQ(SmartFirmAndSerialRead("/dev/sdq", firmware, sizeof firmware, serial,
                                         sizeof serial),
                  c.result);
        if (c.result == 0) {
            EXPECT_STREQ(serial, c.serial);
            EXPECT_STREQ(firmware, c.firmware);
        }
    }
    Drive drive;
    char firmware[9], serial[21];
    // First the firmware size is one byte short of 9, then the serial size one byte short of 21;
    // either is enough for a refusal.
    EXPECT_EQ(SmartFirmAndSerialRead("/dev/sdq", firmware, 8, serial, sizeof serial), -1);
    EXPECT_EQ(SmartFirmAndSerialRead("/dev/sdq", firmware, sizeof firmware, serial, 20), -1);
}

TEST(SmartRawValue, ParsersByIdAndFormat)
{
    // Takes worst before current. Whatever a case does not give is 0.
    auto attr = [](uint8_t id, std::array<uint8_t, 6> raw, uint8_t worst = 0, uint8_t current = 0,
                   uint8_t reserved = 0) {
        ZELK_SMART_ATTRIBUTE a{};
        a.id = id;
        std::memcpy(a.raw, raw.data(), 6);
        a.worst = worst;
        a.current = current;
        a.reserved = reserved;
        return a;
    };
    // raw64 and hex64 join raw[5] down to raw[0], then worst, then current: raw 1 to 6, worst 7
    // and current 8 give 0x0605040302010708. Some ids keep less: 9 keeps the low 32 bits,
    // 0x02010708, and under raw48 id 3 keeps 16 bits, 0x0201. text must show the returned value in
    // decimal.
    struct Case {
        const char *name;
        ZELK_SMART_ATTRIBUTE attr;
        const char *format; // nullptr: the plain parser
        long long value;
        const char *text;
    } cases[] = {
        {"temperature is raw byte 0", attr(194, {0x26, 0, 0x14, 0, 0x32, 0}), nullptr, 38, "38"},
        {"190 likewise", attr(190, {0x21, 0xFF}), nullptr, 33, "33"},
        {"48 bits, low byte first", attr(5, {0x01, 0x02}), nullptr, 513, "513"},
        {"all six bytes", attr(9, {1, 2, 3, 4, 5, 6}), nullptr, 0x060504030201LL,
         "6618611909121"},
        {"raw64 of 9 keeps the low 32 bits", attr(9, {1, 2, 3, 4, 5, 6}, 7, 8), "raw64",
         0x02010708, "33621768"},
        {"hex64 orders like raw64", attr(12, {1, 2, 3, 4, 5, 6}, 7, 8), "hex64",
         0x0605040302010708LL, "433757350076155656"},
        {"default order for 9", attr(9, {1, 2, 3, 4, 5, 6}), "raw48", 0x04030201, "67305985"},
        {"3 keeps 16 bits", attr(3, {1, 2, 3}), "raw48", 0x0201, "513"},
        {"196 keeps 16 bits", attr(196, {0xFF, 0xFF, 1}), "raw48", 0xFFFF, "65535"},
        {"temperature by format", attr(194, {0x26, 0, 0x14}), "raw64", 38, "38"},
        {"reserved byte leads msec24hour32", attr(240, {1, 0, 0, 0, 0, 0}, 0, 0, 0x09),
         "msec24hour32", 0x09000000000001LL, "2533274790395905"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char text[ZELK_SMART_RAW_TEXT_SIZE] = "";
        // The choice of parser matters for the result: for id 9 the plain one keeps 48 bits, where
        // raw48 keeps 32.
        const long long value = c.format ? SmartAttribRawValueParseByFormat(text, &c.attr, c.format)
                                         : SmartAttribRawValueParse(text, &c.attr);
        EXPECT_EQ(value, c.value);
        EXPECT_STREQ(text, c.text);
    }
    ZELK_SMART_ATTRIBUTE a{};
    char text[ZELK_SMART_RAW_TEXT_SIZE];
    // -1 is the error value; no case in the table above yields a negative number.
    EXPECT_EQ(SmartAttribRawValueParse(nullptr, &a), -1);
    EXPECT_EQ(SmartAttribRawValueParse(text, nullptr), -1);
    EXPECT_EQ(SmartAttribRawValueParseByFormat(text, nullptr, "raw64"), -1);
}

TEST(SmartInterfaces, ChosenByHostAndSasAlwaysFails)
{
    {
        // The inner scope ends this Drive before the next one adds sdq again.
        Drive drive(SysTree::Host::Platform);
        EXPECT_EQ(SmartCommandInterfaceGet("/dev/sdq"), &marvell_command_interface);
    }
    {
        Drive drive(SysTree::Host::Pci);
        EXPECT_EQ(SmartCommandInterfaceGet("/dev/sdq"), &ata_command_interface);
    }
    char page[512];
    for (int command : {0, 1, 10, 11, 15, 18, 19, 20})
        EXPECT_EQ(sas_command_interface(3, command, page), -1);
    // These two are handed the failing interface and must pass its failure on.
    EXPECT_EQ(ScsiSmartEnable(3, sas_command_interface), -1);
    char firmware[9], serial[21];
    EXPECT_EQ(SasSmartFirmAndSerialRead(sas_command_interface, 3, firmware, serial, 21), -1);
}

} // namespace
