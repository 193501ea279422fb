/*
 * Checks how the description of a storage space is written to, read from and wiped off the disks
 * it lies on, as a block at byte 20480. Tests state the contents as BlockFields: recordOf turns
 * them into the library's record, fieldsOf turns a record back, and version4 encodes the expected
 * bytes without the library. readAt and writeAt go to the disk directly, so the library's writer
 * and reader are checked apart from one another. Each test writes the port settings first, then
 * adds its disks, then calls the library.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/byte_compare.h"
#include "testing/support/compare/list_items.h"
#include "testing/support/compare/log_lines.h"
#include "testing/support/fixtures/space_records.h"
#include "testing/support/fixtures/storage.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/loop_disk.h"
#include "testing/support/standins/standin_disks.h"
#include "testing/support/standins/sys_tree.h"
#include "ylib_error.h"
#include "zelk_external_disk.h"
#include "zelk_space.h"

namespace {

using namespace ylib_testing;

constexpr off_t kBlockAt = 20480;
// The region the tests watch: the block and what lies around it.
constexpr off_t kWatchFrom = 16384;
// The region ends at byte 32768. It holds the 4096 bytes before the block and, at its end, sector
// 63 (bytes 32256 to 32767), which a block must not reach.
constexpr std::size_t kWatchSize = 16384;

// Hands a record back through the library's own call, also when a failed ASSERT leaves the test
// early.
struct BlockFree {
    void operator()(ZELK_BLOCK *b) const { ZELKSpaceBlockFree(b); }
};
using BlockPtr = std::unique_ptr<ZELK_BLOCK, BlockFree>;

struct ListFree {
    void operator()(YLIBSZLIST *l) const { YLIBCSzListFree(l); }
};
using ListPtr = std::unique_ptr<YLIBSZLIST, ListFree>;

// The test's own encoder of block bytes, written from the layout tables:
// words big-endian (or little-endian, as a little-endian board wrote the
// first layout), text fields zero-filled after the text.
class Bytes {
public:
    // be(0x01020304) appends 01 02 03 04. Returning *this lets a layout be written as one chain in
    // field order.
    Bytes &be(std::uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            data_ += static_cast<char>((v >> shift) & 0xFF);
        return *this;
    }
    // le(0x01020304) appends 04 03 02 01.
    Bytes &le(std::uint32_t v)
    {
        for (int shift = 0; shift <= 24; shift += 8)
            data_ += static_cast<char>((v >> shift) & 0xFF);
        return *this;
    }
    // Cuts s at size or fills it up with NULs. A text of size characters or more leaves no NUL in
    // the field, which OlderLayoutsReadAsTheyWereWritten makes use of.
    Bytes &text(const std::string &s, std::size_t size)
    {
        std::string field = s.substr(0, size);
        field.resize(size, '\0');
        data_ += field;
        return *this;
    }
    const std::string &str() const { return data_; }

private:
    std::string data_;
};

// What a block holds, as the tests state it.
struct BlockFields {
    // The defaults describe an empty version 4 block, so a case names just what differs. fieldsOf
    // fills this struct by position, so the order of the members matters.
    int version = 4;
    int type = 0;
    std::string reference, reuseId, description;
    std::uint32_t spare = 0;
    int hasVG = 0;
    std::string vgPath, vgUUID;
    int designed = 0;
    std::vector<std::string> uuids;
};

// Encodes version 4 whatever f.version says. The fixed part has 1368 bytes: magic at 0, version at
// 64, type at 68, reference at 72, reuse id at 328, description at 456, spare at 968, the VG
// fields from 972, the designed count at 1360 and the UUID count at 1364. The UUIDs follow from
// 1368 on, 64 bytes each.
std::string version4(const BlockFields &f)
{
    Bytes b;
    b.text("ZELKORAN_SUPER_BLOCK", 64).be(4).be(static_cast<std::uint32_t>(f.type));
    b.text(f.reference, 256).text(f.reuseId, 128).text(f.description, 512).be(f.spare);
    b.be(static_cast<std::uint32_t>(f.hasVG)).text(f.vgPath, 128).text(f.vgUUID, 256);
    b.be(static_cast<std::uint32_t>(f.designed)).be(static_cast<std::uint32_t>(f.uuids.size()));
    for (const std::string &u : f.uuids)
        b.text(u, 64);
    return b.str();
}

// Brings a record into the form the tests compare. The magic is not carried over, so tests check
// it on the record itself. The text members must end in a NUL.
BlockFields fieldsOf(const ZELK_BLOCK &b)
{
    return {b.version,
            b.type,
            b.szReference,
            b.szReuseSpaceId,
            b.szDescription,
            static_cast<std::uint32_t>(b.spare),
            b.hasVG,
            b.szVGPath,
            b.szVGUUID,
            b.designedPVCount,
            listItems(b.pRaidUUIDList)};
}

// EXPECT_EQ finds this operator and PrintTo because they share a namespace with BlockFields. A
// member added to the struct has to be added here and in fieldsOf too, or a difference in it goes
// unnoticed.
bool operator==(const BlockFields &a, const BlockFields &b)
{
    return a.version == b.version && a.type == b.type && a.reference == b.reference &&
           a.reuseId == b.reuseId && a.description == b.description && a.spare == b.spare &&
           a.hasVG == b.hasVG && a.vgPath == b.vgPath && a.vgUUID == b.vgUUID &&
           a.designed == b.designed && a.uuids == b.uuids;
}

// GoogleTest calls this when a comparison fails. UUIDs are shown by their number, not their text.
void PrintTo(const BlockFields &f, std::ostream *os)
{
    *os << "v" << f.version << " type " << f.type << " ref '" << f.reference << "' reuse '"
        << f.reuseId << "' desc '" << f.description << "' spare " << f.spare << " vg "
        << f.hasVG << " '" << f.vgPath << "' '" << f.vgUUID << "' designed " << f.designed
        << " uuids " << f.uuids.size();
}

// Reads without going through the library. A range that runs over the end of the disk gives a
// short read and throws, so a caller never gets zeros in place of missing bytes.
std::string readAt(const std::string &device, off_t at, std::size_t size)
{
    std::string bytes(size, '\0');
    const int fd = ::open(device.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw ylib_testing::FixtureError("open " + device);
    const ssize_t got = ::pread(fd, bytes.data(), size, at);
    ::close(fd);
    // Tested after the close, so that the throw does not leave the descriptor open.
    if (got != static_cast<ssize_t>(size))
        throw ylib_testing::FixtureError("read " + device);
    return bytes;
}

// Opens without O_CREAT, so a path that does not exist throws instead of becoming a regular file.
void writeAt(const std::string &device, off_t at, const std::string &bytes)
{
    const int fd = ::open(device.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        throw ylib_testing::FixtureError("open " + device);
    const ssize_t put = ::pwrite(fd, bytes.data(), bytes.size(), at);
    ::close(fd);
    if (put != static_cast<ssize_t>(bytes.size()))
        throw ylib_testing::FixtureError("write " + device);
}

// The watched region as it must stand: a fill pattern with the block spliced in.
std::string watched(const std::string &block)
{
    std::string region(kWatchSize, '\xA5');
    // The block goes in at 20480 - 16384 = 4096 and replaces as many bytes as it has, so the
    // region keeps its size.
    region.replace(static_cast<std::size_t>(kBlockAt - kWatchFrom), block.size(), block);
    return region;
}

// Needed before the block calls, which refuse a disk on no known port, such as /dev/hda in the
// tests below.
void portConfig()
{
    writeFile(ZELK_PORT_CONF, "usbportcfg=\"0x300000\"\ninternalportcfg=\"0xff\"\n");
}

// Throws instead of using ASSERT, which works only in functions that return void.
BlockPtr newBlock()
{
    BlockPtr block(ZELKSpaceBlockAlloc());
    if (!block)
        throw ylib_testing::FixtureError("no memory for a block");
    return block;
}

// The four bytes of the spare word all differ, so a wrong byte order shows, and the two different
// UUIDs show whether their order is kept.
const BlockFields kVolume {
    .type = ZELK_SPACE_TYPE_VOLUME,
    .reference = "/volume1",
    .reuseId = "reuse-7",
    .description = "family photos",
    .spare = 0x01020304,
    .hasVG = 1,
    .vgPath = "/dev/vg1",
    .vgUUID = "Ab3dEf-12gh-34ij",
    .designed = 2,
    .uuids = {"4a8b6c1d:2e3f4a5b:6c7d8e9f:0a1b2c3d", "11111111:22222222:33333333:44444444"},
};

// A record as a caller fills it, with leftovers after the texts' NULs that
// must not reach the disk.
BlockPtr recordOf(const BlockFields &f)
{
    BlockPtr b = newBlock();
    std::strcpy(b->szMagic, ZELK_BLOCK_MAGIC);
    b->version = f.version;
    b->type = f.type;
    // The fills must come before the strcpy calls, which put a short text and its NUL on top and
    // leave the x and y behind it. strcpy does not check lengths, so description and vgPath must
    // be shorter than their fields.
    std::memset(b->szDescription, 'x', sizeof b->szDescription - 1);
    std::memset(b->szVGPath, 'y', sizeof b->szVGPath - 1);
    std::snprintf(b->szReference, sizeof b->szReference, "%s", f.reference.c_str());
    std::snprintf(b->szReuseSpaceId, sizeof b->szReuseSpaceId, "%s", f.reuseId.c_str());
    std::strcpy(b->szDescription, f.description.c_str());
    b->spare = static_cast<int>(f.spare);
    b->hasVG = f.hasVG;
    std::strcpy(b->szVGPath, f.vgPath.c_str());
    std::snprintf(b->szVGUUID, sizeof b->szVGUUID, "%s", f.vgUUID.c_str());
    b->designedPVCount = f.designed;
    // The push takes the address of the record's list pointer. It is an EXPECT because this
    // function returns a value.
    for (const std::string &u : f.uuids)
        EXPECT_GE(YLIBCSzListPush(&b->pRaidUUIDList, u.c_str()), 0);
    return b;
}

// A volume group on /dev/md2 (sda5, sdb5) and /dev/md3 (sda6).
SpacePtr volumeSpace()
{
    // Three members on two disks: sda comes in through both sda5 and sda6, yet may be listed just
    // once.
    return makeSpace({.path = "/dev/vg1",
                      .reference = "/volume1",
                      .devKind = ZELK_SPACE_DEV_VG_PART5,
                      .arrays = {{"/dev/md2", {"/dev/sda5", "/dev/sdb5"}},
                                 {"/dev/md3", {"/dev/sda6"}}}});
}

// Writes the volume's block on /dev/sda and /dev/sdb, whatever they are, and
// checks the bytes of both, the read-back and the removal.
void writeReadAndRemoveOnBothDisks()
{
    // The fill is neither zero nor block content, so a stray write before or behind the block
    // shows.
    for (const char *disk : {"/dev/sda", "/dev/sdb"})
        writeAt(disk, kWatchFrom, std::string(kWatchSize, '\xA5'));
    const SpacePtr space = volumeSpace();
    ListPtr disks(YLIBCSzListAlloc(128));
    // The call below takes the address of the list pointer and so could change it. The smart
    // pointer therefore gives up ownership first and afterwards takes over whatever raw holds;
    // otherwise it might free a list that has been replaced.
    YLIBSZLIST *raw = disks.release();
    ASSERT_EQ(ZELKSpaceDiskEnum(space.get(), &raw), 2);
    disks.reset(raw);
    EXPECT_EQ(listItems(disks.get()), (std::vector<std::string> {"/dev/sda", "/dev/sdb"}));

    const BlockPtr record = recordOf(kVolume);
    record->version = 3; // whatever the record says, version 4 is written
    ASSERT_EQ(ZELKSpaceBlockSet(space.get(), record.get()), 0);
    const std::string golden = version4(kVolume);
    // 1368 fixed bytes and two UUIDs make 1496. This tests version4 itself before the disks are
    // compared with its output.
    ASSERT_EQ(golden.size(), 1368u + 2 * 64);
    for (const char *disk : {"/dev/sda", "/dev/sdb"}) {
        SCOPED_TRACE(disk);
        EXPECT_EQ(firstDifference(readAt(disk, kWatchFrom, kWatchSize), watched(golden)), "");
    }

    const BlockPtr read = newBlock();
    // Two partitions and a whole disk: the path of a partition has to lead to the block of the
    // disk it lies on.
    for (const char *member : {"/dev/sda6", "/dev/sdb5", "/dev/sdb"}) {
        SCOPED_TRACE(member);
        ASSERT_EQ(ZELKSpaceDiskBlockGet(member, read.get()), 1);
        EXPECT_STREQ(read->szMagic, ZELK_BLOCK_MAGIC);
        EXPECT_EQ(fieldsOf(*read), kVolume);
    }
    // The same block, this time found through the space instead of a member's path.
    EXPECT_EQ(ZELKSpaceBlockGet(space.get(), read.get()), 1);
    EXPECT_EQ(fieldsOf(*read), kVolume);

    // Removal writes an empty record over the old one: no magic, version 4,
    // no UUIDs (the old UUID fields after it mean nothing any more).
    ASSERT_EQ(ZELKSpaceBlockRemove(space.get()), 0);
    // 68 bytes of magic and version, 1300 zero bytes up to 1368, then the two old UUIDs: the empty
    // record is shorter than the one it covers, so the tail stays on the disk.
    const std::string empty =
        Bytes().text("", 64).be(4).text("", 1368 - 68).str() + golden.substr(1368);
    for (const char *disk : {"/dev/sda", "/dev/sdb"}) {
        SCOPED_TRACE(disk);
        EXPECT_EQ(firstDifference(readAt(disk, kWatchFrom, kWatchSize), watched(empty)), "");
        // 0 means that there is no block, as opposed to 1 for a block found and -1 for a failure.
        EXPECT_EQ(ZELKSpaceDiskBlockGet(disk, read.get()), 0);
    }
    EXPECT_EQ(ZELKSpaceBlockGet(space.get(), read.get()), 0);
}

TEST(SpaceBlock, Version4OnEveryDiskOfASpaceOnceEach)
{
    portConfig();
    ylib_testing::addDisk("sda", kMiB);
    ylib_testing::addDisk("sdb", kMiB);
    writeReadAndRemoveOnBothDisks();
}

TEST(SpaceBlock, Version4OnALoopDisk)
{
    portConfig();
    // Here sda is a loop device over an image file while sdb stays a simulated disk, and the same
    // bytes are demanded of both. The object has to live until the helper below returns.
    ylib_testing::LoopDisk sda("/dev/sda", "/tmp/sda.img", kMiB);
    ylib_testing::addDisk("sdb", kMiB);
    writeReadAndRemoveOnBothDisks();
}

TEST(SpaceBlock, OlderLayoutsReadAsTheyWereWritten)
{
    portConfig();
    ylib_testing::addDisk("sda", kMiB);
    const std::string magic = Bytes().text("ZELKORAN_SUPER_BLOCK", 64).str();
    // Longer than either field it is put into. The 256-byte reference gets no NUL and must read as
    // 255 characters, the 64-byte UUID as 63.
    const std::string longText(300, 'r');
    // Version 1 ends with the designed count and may be in either byte order. Version 2 adds the
    // UUID count and list, version 3 a spare word after the reference, and version 4 the reuse id
    // and description before that spare word. A field that a layout lacks must read as empty or 0.
    struct Case {
        const char *what;
        std::string bytes;
        BlockFields want;
    } cases[] = {
        {"version 1 written little-endian",
         magic + Bytes().le(1).le(1).text("/volume1", 256).le(1).text("/dev/vg1", 128)
                     .text("uuid-v1", 256).le(2).str(),
         {.version = 1, .type = 1, .reference = "/volume1", .hasVG = 1, .vgPath = "/dev/vg1",
          .vgUUID = "uuid-v1", .designed = 2}},
        {"version 1 written big-endian",
         magic + Bytes().be(1).be(2).text("iSCSI_L3", 256).be(0).text("", 128).text("", 256)
                     .be(0).str(),
         {.version = 1, .type = 2, .reference = "iSCSI_L3"}},
        {"version 2: array UUIDs; a text without NUL ends inside its field",
         magic + Bytes().be(2).be(4).text(longText, 256).be(1).text("/dev/vg2", 128)
                     .text("uuid-v2", 256).be(3).be(2).text("a1", 64).text(longText, 64).str(),
         {.version = 2, .type = 4, .reference = longText.substr(0, 255), .hasVG = 1,
          .vgPath = "/dev/vg2", .vgUUID = "uuid-v2", .designed = 3,
          .uuids = {"a1", longText.substr(0, 63)}}},
        {"version 3: its spare word taken as it is, high byte and all",
         magic + Bytes().be(3).be(8).text("cache-ref", 256).be(0xDEADBEEF).be(0).text("", 128)
                     .text("", 256).be(0).be(1).text("c0", 64).str(),
         {.version = 3, .type = 8, .reference = "cache-ref", .spare = 0xDEADBEEF,
          .uuids = {"c0"}}},
        {"version 4", version4(kVolume), kVolume},
    };
    const BlockPtr read = newBlock();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the block of the previous case, so that its tail cannot be taken for part of a
        // shorter one. The longest case has 1496 bytes.
        writeAt("/dev/sda", kBlockAt, std::string(4096, '\0'));
        writeAt("/dev/sda", kBlockAt, c.bytes);
        // The same record is used for every case, so the comparison also shows that no field of
        // the previous one stays behind.
        ASSERT_EQ(ZELKSpaceDiskBlockGet("/dev/sda1", read.get()), 1);
        EXPECT_EQ(fieldsOf(*read), c.want);
    }

    // A version-3 block written back becomes version 4 with the same fields.
    writeAt("/dev/sda", kBlockAt, cases[3].bytes);
    // cases[3] is the version 3 block; the index has to follow if a case is put in before it.
    ASSERT_EQ(ZELKSpaceDiskBlockGet("/dev/sda", read.get()), 1);
    ListPtr disks(YLIBCSzListAlloc(128));
    YLIBSZLIST *raw = disks.release();
    ASSERT_GE(YLIBCSzListPush(&raw, "/dev/sda"), 0);
    disks.reset(raw);
    ASSERT_EQ(ZELKSpaceDiskBlockSet(disks.get(), read.get()), 0);
    BlockFields v4 = cases[3].want;
    v4.version = 4;
    // 1368 fixed bytes and one UUID. The reuse id and description, which version 3 does not have,
    // must be written as zeros.
    EXPECT_EQ(firstDifference(readAt("/dev/sda", kBlockAt, 1368 + 64), version4(v4)), "");
    ASSERT_EQ(ZELKSpaceDiskBlockGet("/dev/sda", read.get()), 1);
    EXPECT_EQ(fieldsOf(*read), v4);
}

TEST(SpaceBlock, AbsentDamagedAndRefusedBlocks)
{
    portConfig();
    SyslogCapture log;
    ylib_testing::addDisk("sda", kMiB);
    ylib_testing::addDisk("sdc", kBlockAt + 100); // ends inside the block
    const BlockPtr read = newBlock();
    const std::string magic = Bytes().text("ZELKORAN_SUPER_BLOCK", 64).str();
    // Keeps the volume's block up to byte 1364, which drops its UUID count and list, and appends
    // the given count. The UUID fields then are whatever the disk holds there, which is zeros
    // after the clearing writes below.
    auto v4WithCount = [&](std::uint32_t count) {
        std::string bytes = version4(kVolume);
        bytes.resize(1364);
        return bytes + Bytes().be(count).str();
    };
    // UUIDs from byte 21848 on: 162 fit before sector 63 (byte 32256).
    struct Case {
        // 162 UUIDs end at 21848 + 162 * 64 = 32216, still below 32256; a 163rd would end at
        // 32280.
        const char *what;
        // The second case has the 20 characters of the right magic and one more, so comparing just
        // the start of the text would accept it.
        std::string bytes;
        // 0 stands for a disk without a block, which includes a block of version 0. -1 stands for
        // a block that has the magic but cannot be accepted.
        int result;
    } cases[] = {
        {"never used: no magic", std::string(64, '\0'), 0},
        {"another magic", Bytes().text("ZELKORAN_SUPER_BLOCKS", 64).be(4).str(), 0},
        {"version 0", magic + Bytes().be(0).str(), 0},
        {"version 5", magic + Bytes().be(5).str(), -1},
        {"162 UUIDs end before sector 63", v4WithCount(162), 1},
        {"163 UUIDs would run into sector 63", v4WithCount(163), -1},
        {"a count of 0xFFFFFFFF", v4WithCount(0xFFFFFFFF), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears from the start of the block up to byte 32768, which covers the space of 162
        // UUIDs.
        writeAt("/dev/sda", kBlockAt, std::string(12288, '\0'));
        writeAt("/dev/sda", kBlockAt, c.bytes);
        // A count of 0xFFFFFFFF has to be refused before anything walks through four billion
        // entries; the time limit would catch that.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ZELKSpaceDiskBlockGet("/dev/sda5", read.get()), c.result);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        if (c.result != 1) {
            // Nothing of a refused block is left in the record.
            EXPECT_STREQ(read->szMagic, "");
            EXPECT_STREQ(read->szReference, "");
            EXPECT_EQ(read->pRaidUUIDList->nItem, 0);
        }
    }
    EXPECT_TRUE(log.waitFor("bad RAID Count 4294967295"));

    // The last case left a refused block on sda. The loop further down needs a readable one there.
    writeAt("/dev/sda", kBlockAt, v4WithCount(162));
    ASSERT_EQ(ZELKSpaceDiskBlockGet("/dev/sda5", read.get()), 1);
    // The UUID fields are zeros on the disk, and the empty texts still count as items.
    EXPECT_EQ(read->pRaidUUIDList->nItem, 162);

    // A disk that ends inside the block's reference, one that is missing, the boot
    // device and a disk of no known port.
    writeAt("/dev/sdc", kBlockAt, magic + Bytes().be(4).be(1).str());
    // sdc ends 100 bytes into the block, while the reference takes bytes 72 to 327; sdd was never
    // added.
    for (const char *member : {"/dev/sdc5", "/dev/sdd5", "/dev/zelkboot1", "/dev/zelkboot",
                               "/dev/hda5"}) {
        SCOPED_TRACE(member);
        // Fills the record with a good block first, so the checks after the failing call show that
        // the call emptied it.
        ASSERT_EQ(ZELKSpaceDiskBlockGet("/dev/sda5", read.get()), 1);
        EXPECT_EQ(ZELKSpaceDiskBlockGet(member, read.get()), -1);
        EXPECT_STREQ(read->szMagic, "");
        EXPECT_EQ(read->pRaidUUIDList->nItem, 0);
    }
    EXPECT_TRUE(ylib_testing::logLineHas(log, {"bad paramters: disk path: /dev/zelkboot1"}));
    EXPECT_EQ(ZELKSpaceDiskBlockGet(nullptr, read.get()), -1);
    EXPECT_EQ(ZELKSpaceDiskBlockGet("/dev/sda5", nullptr), -1);

    // The writer refuses the same disks and stops at the first failure.
    const BlockPtr record = recordOf(kVolume);
    // The refused disk comes first in the list and sda second. That sda still has no block
    // afterwards shows that the writer stopped before reaching it.
    for (const char *disk : {"/dev/zelkboot", "/dev/hda", "/dev/sdd"}) {
        SCOPED_TRACE(disk);
        ListPtr disks(YLIBCSzListAlloc(128));
        YLIBSZLIST *raw = disks.release();
        ASSERT_GE(YLIBCSzListPush(&raw, disk), 0);
        ASSERT_GE(YLIBCSzListPush(&raw, "/dev/sda"), 0);
        disks.reset(raw);
        // sda still holds a block from the reads above, which would make the last check of this
        // loop find one.
        writeAt("/dev/sda", kBlockAt, std::string(4096, '\0'));
        EXPECT_EQ(ZELKSpaceDiskBlockSet(disks.get(), record.get()), -1);
        EXPECT_EQ(ZELKSpaceDiskBlockGet("/dev/sda", read.get()), 0);
    }
}

TEST(SpaceBlock, RecordsThatCannotBeWrittenWhole)
{
    portConfig();
    ylib_testing::addDisk("sda", kMiB);
    ListPtr disks(YLIBCSzListAlloc(128));
    YLIBSZLIST *raw = disks.release();
    ASSERT_GE(YLIBCSzListPush(&raw, "/dev/sda"), 0);
    disks.reset(raw);
    struct Case {
        const char *what;
        // Damages an otherwise valid record in one way. The lambdas capture nothing, so they
        // convert to a plain function pointer.
        void (*spoil)(ZELK_BLOCK &);
    } cases[] = {
        {"a reference without NUL",
         [](ZELK_BLOCK &b) { std::memset(b.szReference, 'r', sizeof b.szReference); }},
        {"a UUID longer than its field",
         [](ZELK_BLOCK &b) {
             // 64 characters and their NUL need 65 bytes, one more than the field has.
             EXPECT_GE(YLIBCSzListPush(&b.pRaidUUIDList, std::string(64, 'u').c_str()), 0);
         }},
        {"more UUIDs than fit before sector 63",
         [](ZELK_BLOCK &b) {
             // The record already has two UUIDs, so 161 more are pushed to reach 163, one above
             // the 162 that fit.
             while (b.pRaidUUIDList->nItem < 163)
                 ASSERT_GE(YLIBCSzListPush(&b.pRaidUUIDList, "u"), 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A known block is put down first, so a write that was refused after touching the disk
        // would show.
        writeAt("/dev/sda", kBlockAt, version4(kVolume));
        const BlockPtr record = recordOf(kVolume);
        c.spoil(*record);
        // Cleared so that the code checked below has to come from this call.
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKSpaceDiskBlockSet(disks.get(), record.get()), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
        // The old block stands untouched.
        EXPECT_EQ(readAt("/dev/sda", kBlockAt, version4(kVolume).size()), version4(kVolume));
    }
}

TEST(SpaceBlock, DisksOfArraysAbove100AreSkipped)
{
    portConfig();
    ylib_testing::SysTree sys;
    // A dev-sdb directory below md101/md makes sdb a member of array 101; sda belongs to md2 in
    // the same way.
    ylib_testing::makeDir("/sys/block/md101/md/dev-sdb");
    ylib_testing::makeDir("/sys/block/md2/md/dev-sda");
    ylib_testing::addDisk("sda", kMiB);
    ylib_testing::addDisk("sdb", kMiB);
    ListPtr disks(YLIBCSzListAlloc(128));
    YLIBSZLIST *raw = disks.release();
    for (const char *disk : {"/dev/sda", "/dev/sdb", "/dev/sdc"})
        ASSERT_GE(YLIBCSzListPush(&raw, disk), 0);
    disks.reset(raw);
    // A missing disk makes the writer fail, as /dev/sdd does in AbsentDamagedAndRefusedBlocks. The
    // 0 expected below therefore shows that sdc was passed over because of its array, md110.
    ylib_testing::makeDir("/sys/block/md110/md/dev-sdc"); // and sdc does not exist at all
    const BlockPtr record = recordOf(kVolume);
    EXPECT_EQ(ZELKSpaceDiskBlockSet(disks.get(), record.get()), 0);
    const BlockPtr read = newBlock();
    EXPECT_EQ(ZELKSpaceDiskBlockGet("/dev/sda", read.get()), 1);
    // sdb exists and could have been written, so finding no block on it shows that it was skipped.
    EXPECT_EQ(ZELKSpaceDiskBlockGet("/dev/sdb", read.get()), 0);
}

TEST(SpaceBlock, DiskListsAndSpacesOfAPlainDisk)
{
    portConfig();
    ylib_testing::addDisk("sdc", kMiB);
    // The space's path is a partition, sdc3, while the block belongs on the whole disk, sdc.
    const SpacePtr plain = makeSpace(
        {.path = "/dev/sdc3", .reference = "/volume4", .devKind = ZELK_SPACE_DEV_DISK});
    ListPtr disks(YLIBCSzListAlloc(128));
    YLIBSZLIST *raw = disks.release();
    ASSERT_EQ(ZELKSpaceDiskEnum(plain.get(), &raw), 1);
    disks.reset(raw);
    EXPECT_EQ(listItems(disks.get()), (std::vector<std::string> {"/dev/sdc"}));
    // Takes out the volume group and the UUIDs, which leaves a block of just the 1368 fixed bytes.
    // The designed count stays 2, so it need not match the number of UUIDs.
    BlockFields plainFields = kVolume;
    plainFields.reference = "/volume4";
    plainFields.hasVG = 0;
    plainFields.vgPath = plainFields.vgUUID = "";
    plainFields.uuids = {};
    const BlockPtr record = recordOf(plainFields);
    ASSERT_EQ(ZELKSpaceBlockSet(plain.get(), record.get()), 0);
    const BlockPtr read = newBlock();
    ASSERT_EQ(ZELKSpaceBlockGet(plain.get(), read.get()), 1);
    EXPECT_EQ(fieldsOf(*read), plainFields);

    // Members of several arrays on few disks: each disk once, sorted.
    const SpacePtr spread = makeSpace(
        {.path = "/dev/vg2",
         .devKind = ZELK_SPACE_DEV_VG_PART3,
         .arrays = {{"/dev/md3", {"/dev/sdd3", "/dev/sdb3"}}, {"/dev/md4", {"/dev/sdb4", "/dev/sda4"}}}});
    // Frees the former list, so that sdc is not among the results of the next enumeration.
    disks.reset(YLIBCSzListAlloc(128));
    raw = disks.release();
    // Four members give three disks, as sdb is in both arrays. None of the three was added in this
    // test, so the list comes from the space alone.
    EXPECT_EQ(ZELKSpaceDiskEnum(spread.get(), &raw), 3);
    disks.reset(raw);
    EXPECT_EQ(listItems(disks.get()),
              (std::vector<std::string> {"/dev/sda", "/dev/sdb", "/dev/sdd"}));

    // A space without disks has no block to write or read.
    const SpacePtr bare = makeSpace({.path = "/dev/vg3", .devKind = ZELK_SPACE_DEV_VG_PART3});
    // With no disks, writing and removing fail, while reading returns 0 as it does for a disk
    // without a block. A null space is an error for the read as well.
    EXPECT_EQ(ZELKSpaceBlockSet(bare.get(), record.get()), -1);
    EXPECT_EQ(ZELKSpaceBlockRemove(bare.get()), -1);
    EXPECT_EQ(ZELKSpaceBlockGet(bare.get(), read.get()), 0);
    EXPECT_EQ(ZELKSpaceBlockGet(nullptr, read.get()), -1);
    EXPECT_EQ(ZELKSpaceRaidBlockGet(nullptr, read.get()), -1);
}

} // namespace
